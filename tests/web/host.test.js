// The web host: sharing hands the screenshot to the share sheet, or (Chromium without one)
// downloads it under a dated name; the promoted link opens in a new tab that cannot reach back.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');
const {phone, serve, launch, ready} = require('./harness');
const {runNative, replay} = require('./scenario');

let server;
let browser;
before(async () => {
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser.close();
  await server.close();
});

async function openStepped(context, script) {
  const startSecond = JSON.parse(fs.readFileSync(script, 'utf8')).startSecond;
  const page = await context.newPage();
  await page.goto(`${server.url}?test-clock=${startSecond}&test-step&test-no-offline`);
  await ready(page);
  return page;
}

test(
    'sharing downloads the screenshot under a dated name where there is no share sheet',
    async () => {
      const script = path.join(__dirname, 'fixtures', 'share.json');
      const native = runNative(script);
      const context = await browser.newContext({...phone, acceptDownloads: true});
      const page = await openStepped(context, script);
      const downloaded = page.waitForEvent('download', {timeout: 30000});
      await replay(page, script, native, async () => {});
      const download = await downloaded;
      // 1700000000 s is 2023-11-14 22:13:20 UTC; the name is in the page's local time.
      assert.match(download.suggestedFilename(), /^quarterturn-facebook-2023111[45]-\d{6}\.png$/);
      const bytes = fs.readFileSync(await download.path());
      assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
      // The PNG's header: the screen's size.
      assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [1170, 2532]);
      assert.equal(await page.evaluate(() => window.Module.qtShared.how), 'download');
      await context.close();
    });

test('the promoted link opens in a new tab without a way back to the game', async () => {
  const script = path.join(__dirname, 'fixtures', 'link.json');
  const native = runNative(script);
  const context = await browser.newContext(phone);
  // Nothing leaves the machine: the link's address is answered here.
  await context.route(
      /^https?:\/\/(?!127\.0\.0\.1)/,
      (route) => route.fulfill({status: 200, contentType: 'text/html', body: '<p>promoted</p>'}));
  const page = await openStepped(context, script);
  const opened = context.waitForEvent('page', {timeout: 30000});
  await replay(page, script, native, async () => {});
  const tab = await opened;
  await tab.waitForLoadState();
  assert.equal(tab.url(), 'https://example.com/');
  assert.equal(await tab.evaluate(() => window.opener), null);
  await context.close();
});
