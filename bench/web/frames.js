// Frame times of the browser build in Debian's headless Chromium on one thread, at a phone's
// 1170 × 2532 device pixels: the title standing still and play without a touch (idle: during the
// opening cascade and with the board at rest), and play
// with a tap on the board every tenth of a second (busy), each frame's stepping and drawing as the
// page times it, as a share of the 16.7 ms budget. Also the time from navigation to the first drawn
// title frame and the bytes a phone downloads before it and behind it, at each density (gzip, as a
// server compresses them). Usage: node bench/web/frames.js   (after ./web.sh --build-only; from
// tests/web's node_modules)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {phone, serve, launch, openGame, ready, tapAt, site} = require('../../tests/web/harness');

const kBudget = 1000 / 60;

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  const share = (ms) => `${ms.toFixed(2)} ms (${(100 * ms / kBudget).toFixed(0)} %)`;
  return `frames ${times.length}: mean ${share(mean)}, median ${share(at(0.5))}, ` +
      `95th ${share(at(0.95))}, worst ${share(sorted[sorted.length - 1])}`;
}

async function collect(page, seconds, during) {
  await page.evaluate(() => {
    window.Module.qtFrameTimes.length = 0;
  });
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    if (during) {
      await during();
    }
    await page.waitForTimeout(100);
  }
  return page.evaluate(() => [...window.Module.qtFrameTimes]);
}

(async () => {
  const server = await serve();
  const browser = await launch();
  const started = Date.now();
  const {page} = await openGame(browser, server.url + '?test-no-offline');
  const firstFrame = await page.evaluate(() => window.Module.qtFirstFrameAt);
  const density = await page.evaluate(() => window.Module.qtDensity);
  console.log(
      `navigation to the first title frame: ${firstFrame.toFixed(0)} ms ` +
      `(${Date.now() - started} ms with the browser's start)`);
  console.log(`navigation to the whole game's files: ${
      (await page.evaluate(() => window.Module.qtRestArrived)).toFixed(0)} ms`);
  // What a phone downloads, at each density: the title needs the page, the program and the
  // title's package; the rest comes behind the title.
  const gzipped = (files) => {
    let raw = 0;
    let packed = 0;
    for (const file of files) {
      const bytes = fs.readFileSync(path.join(site, file));
      raw += bytes.length;
      packed += zlib.gzipSync(bytes, {level: 9}).length;
    }
    return `${(packed / 1e6).toFixed(2)} MB gzip (${(raw / 1e6).toFixed(2)} MB as files)`;
  };
  for (const d of [1, 2, 3]) {
    const title = [
      'index.html', 'page.js', `assets-title-${d}x.js`, `assets-title-${d}x.data`, 'quarterturn.js',
      'quarterturn.wasm'
    ];
    const rest = [`assets-rest-${d}x.js`, `assets-rest-${d}x.data`];
    console.log(`density ${d}${d === density ? ' (this screen)' : ''}: before the title ${
        gzipped(title)}, behind it ${gzipped(rest)}`);
  }

  await page.waitForTimeout(1000);
  console.log('idle title:', summary(await collect(page, 5)));
  // START, then taps across the board while the game runs.
  await tapAt(page, 585, 642);
  // Untouched, the board first falls and scores by itself for some eight seconds (the opening
  // cascade: most frames change); then it rests, and only the clock changes, once a second.
  await page.waitForTimeout(4000);
  console.log(
      'idle play, 4 to 8 s after START (the opening cascade):', summary(await collect(page, 4)));
  await page.waitForTimeout(2000);
  console.log(
      'idle play, 10 to 14 s after START (the board at rest):', summary(await collect(page, 4)));
  let cell = 0;
  const busy = await collect(page, 8, async () => {
    cell = (cell + 7) % 42;
    await tapAt(page, 97 + 195 * (cell % 6), 903 + 195 * Math.floor(cell / 6));
  });
  console.log('busy play:', summary(busy));

  // The opening cascade again with the clock pinned and the frames stepped one by one by the page:
  // the same frames every run, so that runs compare, and the share of handing them to the canvas.
  const context = await browser.newContext(phone);
  const stepped = await context.newPage();
  await stepped.goto(server.url + '?test-clock=1700000000&test-step&test-no-offline');
  await ready(stepped);
  await stepped.evaluate(() => window.Module.qtStep(60));
  await tapAt(stepped, 585, 642);
  const cascade = await stepped.evaluate(() => {
    window.Module.qtStep(240);
    window.Module.qtFrameTimes.length = 0;
    window.Module.qtPresentTimes.length = 0;
    for (let i = 0; i < 240; ++i) {
      window.Module.qtStep(1);
    }
    return {frames: [...window.Module.qtFrameTimes], presents: [...window.Module.qtPresentTimes]};
  });
  console.log('idle play, 4 to 8 s after START, stepped:', summary(cascade.frames));
  console.log('  of which handing the frames to the canvas:', summary(cascade.presents));
  await browser.close();
  await server.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
