// The page as a phone user meets it: full screen at device pixels, nothing to scroll or zoom,
// an installable manifest with its icons, and play offline once it has loaded.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {phone, serve, launch, openGame} = require('./harness');

test('the page fills the phone screen, installs, and plays offline once loaded', async (t) => {
  const server = await serve();
  const browser = await launch();
  // Closed on a failure too: an open browser keeps the test run from ending.
  t.after(async () => {
    await browser.close();
    await server.close();
  });
  const game = await openGame(browser, server.url);
  const {page, context} = game;

  const screen = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const root = document.scrollingElement;
    return {
      pixels: [canvas.width, canvas.height],
      css: [canvas.clientWidth, canvas.clientHeight],
      scrolls: root.scrollHeight > window.innerHeight || root.scrollWidth > window.innerWidth,
      touchAction: getComputedStyle(canvas).touchAction,
      selects: getComputedStyle(document.body).userSelect,
      viewport: document.querySelector('meta[name=viewport]').content,
    };
  });
  assert.deepEqual(screen.pixels, [phone.viewport.width * 3, phone.viewport.height * 3]);
  assert.deepEqual(screen.css, [phone.viewport.width, phone.viewport.height]);
  assert.equal(screen.scrolls, false);
  assert.equal(screen.touchAction, 'none');
  assert.equal(screen.selects, 'none');
  assert.match(screen.viewport, /user-scalable=no/);

  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const data = await (await fetch(link.href)).json();
    const sizes = [];
    for (const icon of data.icons) {
      const image = new Image();
      image.src = new URL(icon.src, link.href).href;
      await image.decode();
      sizes.push(`${icon.sizes}=${image.naturalWidth}x${image.naturalHeight}`);
    }
    return {display: data.display, orientation: data.orientation, sizes};
  });
  assert.deepEqual(manifest, {
    display: 'fullscreen',
    orientation: 'portrait',
    sizes: ['192x192=192x192', '512x512=512x512'],
  });

  // The worker controls the page after a reload; the page has kept what it loaded by then.
  await page.waitForFunction(() => window.Module.qtOffline === true, null, {timeout: 30000});
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.setOffline(true);
  await page.reload();
  await page.waitForFunction(
      () => window.Module && window.Module.qtFrames > 30, null, {timeout: 30000});
  assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true);
  assert.deepEqual(game.errors, []);
});
