// What the browser tests share: the built site served from a port of its own, Debian's
// Chromium (found on PATH, never downloaded) with a phone's screen and touch, and helpers that
// read the game's state through the page.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {chromium} = require('playwright-core');

const top = path.resolve(__dirname, '..', '..');
const site = process.env.QT_WEB_SITE || path.join(top, 'build-web', 'site');

// A phone: 390 × 844 CSS pixels at a device pixel ratio of 3, so 1170 × 2532 device pixels.
const phone = {
  viewport: {width: 390, height: 844},
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
};

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site on a free port of 127.0.0.1; only files inside it, by their plain names.
function serve() {
  const server = http.createServer((request, response) => {
    const name =
        decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') ||
        'index.html';
    const file = path.join(site, name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(
        200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
                                    server,
                                    url: `http://127.0.0.1:${server.address().port}/`,
                                    close: () => new Promise((done) => server.close(done)),
                                  }));
  });
}

function findChromium() {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
      }
    }
  }
  throw new Error('chromium not found on PATH: install Debian\'s chromium');
}

async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--autoplay-policy=user-gesture-required',
    ],
  });
}

// Opens the page in a fresh phone context and waits for the first drawn frame. The console's
// errors are collected in `errors`.
async function openGame(browser, url, options = {}) {
  const context = options.context || await browser.newContext(phone);
  const page = await context.newPage();
  const errors = [];
  const lines = [];
  page.on('console', (message) => {
    lines.push(message.text());
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(
      () => window.Module && window.Module.qtFrames > 0, null, {timeout: 60000});
  await ready(page);
  return {context, page, errors, lines};
}

// Waits until the program runs and the files behind the title have arrived: the game takes
// touches only then.
async function ready(page) {
  await page.waitForFunction(
      () => window.Module && window.Module.calledRun && window.Module.qtRestArrived, null,
      {timeout: 60000});
}

// Taps at a point given in device pixels of the canvas, origin bottom-left (as the game counts).
async function tapAt(page, x, y) {
  const ratio = phone.deviceScaleFactor;
  await page.touchscreen.tap(x / ratio, (phone.viewport.height * ratio - y) / ratio);
}

// Waits for `frames` more frames to be drawn.
async function frames(page, count) {
  const start = await page.evaluate(() => window.Module.qtFrames);
  await page.waitForFunction(
      (target) => window.Module.qtFrames >= target, start + count, {timeout: 60000});
}

// The canvas's pixels as PNG bytes, exactly as drawn (no scaling by the screenshot).
async function canvasPng(page) {
  const data = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
  return Buffer.from(data.split(',')[1], 'base64');
}

module.exports = {
  top,
  site,
  phone,
  serve,
  launch,
  openGame,
  ready,
  tapAt,
  frames,
  canvasPng
};
