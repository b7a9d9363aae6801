// A game on a phone's screen in Chromium, frame for frame against the native game: the pictures
// are the native offscreen screenshots of the same script, the records survive a reload, sound
// starts only after the first touch.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');
const {phone, serve, launch, ready} = require('./harness');
const {runNative, replay, compareWithPng} = require('./scenario');

const script = path.join(__dirname, 'fixtures', 'phone-game.json');
const startSecond = JSON.parse(fs.readFileSync(script, 'utf8')).startSecond;
const steppedPage = `?test-clock=${startSecond}&test-step&test-no-offline`;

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

// A page stepped by the test, with its console's errors and lines collected.
async function openStepped(context) {
  const page = await context.newPage();
  const seen = {errors: [], lines: []};
  page.on('console', (message) => {
    seen.lines.push(message.text());
    if (message.type() === 'error') {
      seen.errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => seen.errors.push(String(error)));
  await page.goto(server.url + steppedPage);
  await ready(page);
  return {page, seen};
}

const audioState = (page) => page.evaluate(() => ({
                                             starts: window.Module.qtAudio.starts,
                                             effects: window.Module.qtAudio.effects,
                                             unlocked: !!window.Module.qtAudio.unlocked,
                                           }));

test(
    'a game plays as the native one, pixel for pixel, with sound after the first touch, ' +
        'and its records survive a reload',
    async () => {
      const native = runNative(script);
      const context = await browser.newContext(phone);
      const {page, seen} = await openStepped(context);

      const shots = [];
      await replay(page, script, native, async (name, comparison) => {
        shots.push(name);
        assert.deepEqual(
            {name, differing: comparison.differing, box: comparison.box},
            {name, differing: 0, box: null},
            `the page's ${name} differs from the native screenshot`);
        if (name === 'title.png') {
          assert.deepEqual(
              await audioState(page), {starts: 0, effects: 0, unlocked: false},
              'nothing may sound before the first touch');
        }
      });
      assert.deepEqual(shots, ['title.png', 'taps.png', 'paused.png', 'over.png', 'back.png']);

      // The taps played effects and the music; the decoding is the browser's, so wait for it.
      await page.waitForFunction(() => window.Module.qtAudio.starts >= 5, null, {timeout: 20000});
      const audio = await audioState(page);
      assert.ok(audio.unlocked && audio.effects >= 4, JSON.stringify(audio));

      const records = JSON.parse(fs.readFileSync(path.join(native, 'back.json'), 'utf8')).records;
      assert.ok(records.LAST_SCORE > 0, 'the native game scored nothing: a useless fixture');
      const stored =
          await page.evaluate(() => ({
                                best: window.localStorage.getItem('quarterturn/BEST_SCORE'),
                                last: window.localStorage.getItem('quarterturn/LAST_SCORE'),
                              }));
      assert.deepEqual(
          stored, {best: String(records.BEST_SCORE), last: String(records.LAST_SCORE)});

      // The reloaded title shows the records, as the native title of a store holding them.
      const reloadScript = path.join(native, 'reload-title.json');
      fs.writeFileSync(reloadScript, JSON.stringify({
        screen: {width: 1170, height: 2532},
        startSecond,
        records: {BEST_SCORE: records.BEST_SCORE, LAST_SCORE: records.LAST_SCORE},
        steps: [{advance: 1}, {screenshot: 'reloaded.png'}],
      }));
      const reloadNative = runNative(reloadScript);
      await page.reload();
      await ready(page);
      await page.evaluate(() => window.Module.qtStep(60));
      const reloaded = await compareWithPng(page, path.join(reloadNative, 'reloaded.png'));
      assert.equal(
          reloaded.differing, 0, `the reloaded title differs: ${JSON.stringify(reloaded)}`);

      assert.deepEqual(seen.errors, []);
      await context.close();
    });

test('with storage denied the game plays on and says so once', async () => {
  const context = await browser.newContext(phone);
  await context.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', {
      get() {
        throw new DOMException('The user denied storage', 'SecurityError');
      },
    });
  });
  const {page, seen} = await openStepped(context);
  const native = runNative(script);
  const checked = [];
  // The whole game, to the score panel and back: the records are written at its end.
  await replay(page, script, native, async (name, comparison) => {
    checked.push(name);
    assert.equal(comparison.differing, 0, `${name} differs: ${JSON.stringify(comparison)}`);
  });
  assert.equal(checked.length, 5);
  const storeLines = seen.lines.filter((line) => line.includes('[store]'));
  assert.equal(storeLines.length, 1, storeLines.join('\n'));
  assert.match(storeLines[0], /may not use its storage/);
  assert.deepEqual(seen.errors, storeLines);
  await context.close();
});

test('two fingers on two pieces at once turn both, as in the native game', async () => {
  const twoFingers = path.join(__dirname, 'fixtures', 'two-fingers.json');
  const native = runNative(twoFingers);
  const read = (name) => JSON.parse(fs.readFileSync(path.join(native, name), 'utf8'));
  const direction = (dump, cell) => dump.cells[cell].direction;
  const before = read('play-3.json');
  const later = read('after.json');
  // The fixture is only worth its pixels if both fingers turned their pieces.
  assert.notEqual(direction(later, 21), direction(before, 21));
  assert.notEqual(direction(later, 28), direction(before, 28));
  const context = await browser.newContext(phone);
  const {page, seen} = await openStepped(context);
  const compared = [];
  await replay(page, twoFingers, native, async (name, comparison) => {
    compared.push(name);
    assert.equal(comparison.differing, 0, `${name} differs: ${JSON.stringify(comparison)}`);
  });
  assert.deepEqual(compared, ['two-fingers.png']);
  assert.deepEqual(seen.errors, []);
  await context.close();
});

test('a page out of sight stops the game and the music until it is shown again', async () => {
  const hidden = path.join(__dirname, 'fixtures', 'background.json');
  const native = runNative(hidden);
  const context = await browser.newContext(phone);
  const {page, seen} = await openStepped(context);
  const compared = [];
  let musicWhileHidden = null;
  const steps = JSON.parse(fs.readFileSync(hidden, 'utf8')).steps;
  // The same script, with a look at the music while the page is hidden.
  const cut = steps.findIndex((step) => step.foreground === true);
  const first = path.join(native, 'until-hidden.json');
  const rest = path.join(native, 'after-hidden.json');
  fs.writeFileSync(first, JSON.stringify({steps: steps.slice(0, cut)}));
  fs.writeFileSync(rest, JSON.stringify({steps: steps.slice(cut)}));
  await page.keyboard.press('Shift');  // lets the page make sound, touching nothing
  await replay(page, first, native, async () => {});
  await page
      .waitForFunction(() => window.Module.qtAudio.state() !== 'running', null, {timeout: 10000})
      .catch(() => {});
  musicWhileHidden = await page.evaluate(() => window.Module.qtAudio.state());
  await replay(page, rest, native, async (name, comparison) => {
    compared.push(name);
    assert.equal(comparison.differing, 0, `${name} differs: ${JSON.stringify(comparison)}`);
  });
  assert.equal(musicWhileHidden, 'suspended', 'the sound plays on in a hidden page');
  await page.waitForFunction(
      () => window.Module.qtAudio.state() === 'running', null, {timeout: 10000});
  assert.deepEqual(compared, ['resumed.png']);
  assert.deepEqual(seen.errors, []);
  await context.close();
});

test(
    'Escape is the back key: it pauses and resumes play as in the native game, once per press',
    async () => {
      const keys = path.join(__dirname, 'fixtures', 'keys.json');
      const native = runNative(keys);
      const read = (name) => JSON.parse(fs.readFileSync(path.join(native, name), 'utf8'));
      // The fixture is only worth its pixels if the native back key paused and resumed.
      assert.deepEqual([read('paused.json').paused, read('resumed.json').paused], [true, false]);
      const context = await browser.newContext(phone);

      // Pressed and released, as the script says.
      const {page, seen} = await openStepped(context);
      const compared = [];
      await replay(page, keys, native, async (name, comparison) => {
        compared.push(name);
        assert.equal(comparison.differing, 0, `${name} differs: ${JSON.stringify(comparison)}`);
      });
      assert.deepEqual(compared, ['paused.png', 'resumed.png']);

      // Held down over a second of frames: the browser's repeats press nothing more, and other
      // keys are no back key.
      const held = await openStepped(context);
      const steps = JSON.parse(fs.readFileSync(keys, 'utf8')).steps;
      const untilKey = path.join(native, 'until-key.json');
      fs.writeFileSync(
          untilKey, JSON.stringify({steps: steps.slice(0, steps.findIndex((s) => 'key' in s))}));
      await replay(held.page, untilKey, native, async () => {});
      for (const other of ['Enter', 'Space', 'Backspace', 'KeyP', 'Control+Escape']) {
        await held.page.keyboard.press(other);
      }
      await held.page.keyboard.down('Escape');
      for (let repeat = 0; repeat < 4; ++repeat) {
        await held.page.evaluate(() => window.Module.qtStep(15));
        await held.page.keyboard.down('Escape');  // a repeat: the key is still down
      }
      await held.page.keyboard.up('Escape');
      const paused = await compareWithPng(held.page, path.join(native, 'paused.png'));
      assert.equal(paused.differing, 0, `a held Escape: ${JSON.stringify(paused)}`);

      assert.deepEqual([...seen.errors, ...held.seen.errors], []);
      await context.close();
    });
