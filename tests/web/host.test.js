// The web host: sharing hands the screenshot to the share sheet, or (Chromium without one)
// downloads it under a dated name; the promoted link opens in a new tab that cannot reach back.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');
const {phone, serve, launch, ready, tapAt} = require('./harness');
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

// A phone's share sheet, as the page meets it: canShare and share record what they are handed
// (the file's name, type and first bytes, whether the tap's permission to share is still live)
// and answer as the test sets them: shared, closed by the player, refused, or no sheet for files.
function stubShareSheet() {
  window.qtTestShares = [];
  window.qtTestShareAnswer = 'shared';
  Object.defineProperty(navigator, 'canShare', {
    configurable: true,
    value: (data) => window.qtTestShareAnswer !== 'no sheet' && !!data &&
        Array.isArray(data.files) && data.files.length === 1,
  });
  Object.defineProperty(navigator, 'share', {
    configurable: true,
    value: async (data) => {
      const answer = window.qtTestShareAnswer;
      const active = navigator.userActivation ? navigator.userActivation.isActive : null;
      const file = data.files[0];
      const bytes = new Uint8Array(await file.arrayBuffer());
      window.qtTestShares.push({
        name: file.name,
        type: file.type,
        head: Array.from(bytes.subarray(0, 24)),
        size: bytes.length,
        text: data.text,
        active,
      });
      if (answer === 'closed') {
        throw new DOMException('Share canceled', 'AbortError');
      }
      if (answer === 'refused') {
        throw new DOMException('Must be handling a user gesture', 'NotAllowedError');
      }
    },
  });
}

test(
    'sharing hands the screenshot file to the share sheet, and downloads it when the sheet ' +
        'refuses it or takes no files',
    async () => {
      const script = path.join(__dirname, 'fixtures', 'share.json');
      const native = runNative(script);
      const over = JSON.parse(fs.readFileSync(path.join(native, 'over.json'), 'utf8'));
      const context = await browser.newContext({...phone, acceptDownloads: true});
      await context.addInitScript(stubShareSheet);
      const page = await openStepped(context, script);
      const errors = [];
      page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
      page.on('pageerror', (error) => errors.push(String(error)));
      const downloads = [];
      page.on('download', (download) => downloads.push(download.suggestedFilename()));
      // The script up to the score panel; the presses are the test's.
      const steps = JSON.parse(fs.readFileSync(script, 'utf8')).steps;
      const untilOver = path.join(native, 'until-over.json');
      fs.writeFileSync(untilOver, JSON.stringify({
        steps: steps.slice(0, steps.findIndex((step) => step.dump === 'over.json') + 1),
      }));
      await replay(page, untilOver, native, async () => {});
      const centre = (node) => {
        const box = over.nodes[node].box;
        return [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
      };
      const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
      const dimensions = (head) => Buffer.from(head).subarray(16, 24);
      const expectedSize = Buffer.alloc(8);
      expectedSize.writeUInt32BE(1170, 0);
      expectedSize.writeUInt32BE(2532, 4);

      // One press per answer of the sheet; what the page then did.
      const cases = [
        {button: 'm_btn_fb', service: 'facebook', answer: 'shared', handed: true, how: 'share'},
        {button: 'm_btn_tw', service: 'twitter', answer: 'closed', handed: true, how: 'cancelled'},
        {button: 'm_btn_fb', service: 'facebook', answer: 'refused', handed: true, how: 'download'},
        {
          button: 'm_btn_tw',
          service: 'twitter',
          answer: 'no sheet',
          handed: false,
          how: 'download'
        },
      ];
      for (const c of cases) {
        const name = new RegExp(`^quarterturn-${c.service}-2023111[45]-\\d{6}\\.png$`);
        const before = await page.evaluate(() => window.qtTestShares.length);
        const downloadsBefore = downloads.length;
        await page.evaluate((answer) => {
          window.qtTestShareAnswer = answer;
          window.Module.qtShared = null;
        }, c.answer);
        await tapAt(page, ...centre(c.button));
        await page.evaluate(() => window.Module.qtStep(30));
        await page.waitForFunction(() => window.Module.qtShared, null, {timeout: 10000});
        const shared = await page.evaluate(() => window.Module.qtShared);
        assert.equal(shared.how, c.how, JSON.stringify(c));
        assert.match(shared.name, name);
        const handed = await page.evaluate((from) => window.qtTestShares.slice(from), before);
        assert.equal(handed.length, c.handed ? 1 : 0, JSON.stringify(c));
        if (c.handed) {
          const file = handed[0];
          assert.match(file.name, name);
          assert.equal(file.name, shared.name);
          assert.deepEqual(
              [file.type, file.text, file.size], ['image/png', 'quarterturn', shared.size]);
          assert.deepEqual(file.head.slice(0, 8), signature, 'not a PNG');
          assert.deepEqual(dimensions(file.head), expectedSize, 'not the screen\'s size');
          assert.equal(
              file.active, true, 'the share sheet was asked after the tap\'s permission ran out');
        }
        if (c.how === 'download') {
          // The download event comes through the browser, after the page's click.
          for (let wait = 0; downloads.length === downloadsBefore && wait < 100; ++wait) {
            await page.waitForTimeout(100);
          }
          assert.equal(downloads.length, downloadsBefore + 1, JSON.stringify(c));
          assert.equal(downloads[downloads.length - 1], shared.name);
        } else {
          assert.equal(downloads.length, downloadsBefore, `${JSON.stringify(c)} downloaded`);
        }
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
