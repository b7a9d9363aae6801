// The title comes before the rest of the files: with its own package alone it shows as the native
// title, pixel for pixel, and without an error; it takes no tap while the rest is on its way, the
// bar along the bottom saying so; once the rest is here the same tap starts the game, as natively.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {phone, serve, launch, tapAt} = require('./harness');
const {runNative, compareWithPng} = require('./scenario');

const kStartSecond = 1700000000;

test(
    'the title shows with its own files alone and the game starts once the rest has arrived',
    async (t) => {
      // The native game: the title, four seconds later still the title, then START and play.
      const folder = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'quarterturn-web-'));
      const script = path.join(folder, 'late-start.json');
      fs.writeFileSync(script, JSON.stringify({
        screen: {width: 1170, height: 2532},
        startSecond: kStartSecond,
        steps: [
          {advance: 1}, {screenshot: 'title.png'}, {dump: 'title.json'}, {advance: 4},
          {press: 'start'}, {advance: 4}, {dump: 'play.json'}, {screenshot: 'play.png'}
        ],
      }));
      const native = runNative(script);
      const read = (name) => JSON.parse(fs.readFileSync(path.join(native, name), 'utf8'));
      assert.equal(read('play.json').scene, 'game', 'the native START did not start the game');
      const box = read('title.json').nodes['startgame-hd.png'].box;
      const start = [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];

      const server = await serve();
      const browser = await launch();
      // The rest of the files is held back until the test lets it go. A failure lets it go too
      // and closes the browser: a held request or an open browser keeps the test run from ending.
      let release;
      const held = new Promise((resolve) => release = resolve);
      t.after(async () => {
        release();
        await browser.close();
        await server.close();
      });
      const context = await browser.newContext(phone);
      const asked = [];
      await context.route(/\/assets-rest-[0-9]x\.data$/, async (route) => {
        asked.push(new URL(route.request().url()).pathname);
        await held;
        await route.continue();
      });
      const page = await context.newPage();
      const errors = [];
      page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.goto(`${server.url}?test-clock=${kStartSecond}&test-step&test-no-offline`);
      await page.waitForFunction(() => window.Module && window.Module.calledRun);
      const step = (count) => page.evaluate((n) => window.Module.qtStep(n), count);
      const loading = () => page.evaluate(() => {
        const element = document.getElementById('loading');
        return {
          shown: getComputedStyle(element).display !== 'none',
          where: element.className,
          width: element.firstElementChild.style.width,
        };
      });

      await step(60);
      const title = await compareWithPng(page, path.join(native, 'title.png'));
      assert.equal(title.differing, 0, `the title differs: ${JSON.stringify(title)}`);
      // The rest's script asks for its package on its own time: on a busy machine after these
      // frames.
      for (const until = Date.now() + 30000; asked.length === 0 && Date.now() < until;) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.deepEqual(asked, ['/assets-rest-2x.data'], 'the rest of this screen\'s density');
      assert.equal(await page.evaluate(() => !!window.Module.qtRestArrived), false);
      const during = await loading();
      assert.deepEqual({shown: during.shown, where: during.where}, {shown: true, where: 'behind'});
      assert.notEqual(during.width, '100%');
      // The title's package holds the title and no picture of play.
      const present = await page.evaluate(
          () => ['/assets/menu_back-hd@2x.png', '/assets/skin/back_00@2x.png'].map(
              (file) => FS.analyzePath(file).exists));
      assert.deepEqual(present, [true, false]);

      // START, too early: still the title (which stands still), but the touch let the sound in
      // and the title's music plays.
      await tapAt(page, ...start);
      await step(240);
      const still = await compareWithPng(page, path.join(native, 'title.png'));
      assert.equal(
          still.differing, 0, `a tap before the rest changed the title: ${JSON.stringify(still)}`);
      await page.waitForFunction(() => window.Module.qtAudio.starts >= 1, null, {timeout: 20000});

      release();
      await page.waitForFunction(() => window.Module.qtRestArrived, null, {timeout: 60000});
      assert.equal((await loading()).shown, false);
      await tapAt(page, ...start);
      await step(240);
      const play = await compareWithPng(page, path.join(native, 'play.png'));
      assert.equal(play.differing, 0, `play differs from the native game: ${JSON.stringify(play)}`);
      assert.deepEqual(errors, []);
    });
