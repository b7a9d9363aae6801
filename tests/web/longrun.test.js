// Several games in a row by a bot inside one page: the decoded images stay within the title's and
// the budget of unused ones, the rest of the program's heap and the page's JavaScript heap (after
// a collection) do not grow from game to game, every game reaches the leaderboard, and the
// console stays clean.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {serve, launch, ready} = require('./harness');
const {runNative} = require('./scenario');

// A small screen: the run is about memory and errors, not pixels, and draws fast. At 640 pixels
// across the images are drawn as they are (density 1, scale 1): no scaled copy of a skin in the
// drawing's cache keeps it alive, so the decoded images are what the texture cache keeps.
const small = {
  viewport: {width: 640, height: 1136},
  deviceScaleFactor: 1,
  isMobile: true,
  hasTouch: true
};
const kGames = 6;
const kFramesPerGame = 120 * 60;  // 60 s of play and the bonus seconds a bot earns, with room

// Where the buttons and cells are at this size: the native game's dumps of the same screen.
function layout() {
  const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, 'fixtures', 'phone-game.json')));
  fixture.screen = {width: small.viewport.width, height: small.viewport.height};
  const folder = runNative(writeTemporary(fixture));
  const read = (name) => JSON.parse(fs.readFileSync(path.join(folder, name), 'utf8'));
  const centre = (box) => [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
  const play = read('play-3.json');
  const cells = play.cells.filter((cell) => !cell.falling && !cell.turning && cell.cell < 42)
                    .map((cell) => centre(play.nodes[cell.node].box));
  return {
    start: centre(read('title.json').nodes['startgame-hd.png'].box),
    ok: centre(read('over.json').nodes['m_btn_ok'].box),
    cells,
  };
}

function writeTemporary(script) {
  const file = path.join(
      fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'quarterturn-web-')), 'layout.json');
  fs.writeFileSync(file, JSON.stringify(script));
  return file;
}

test('a bot plays several games in one page without growing the heap or an error', async (t) => {
  const where = layout();
  assert.ok(where.cells.length > 20, 'the layout dump shows too few pieces at rest');
  const server = await serve();
  const browser = await launch();
  // Closed on a failure too: an open browser keeps the test run from ending.
  t.after(async () => {
    await browser.close();
    await server.close();
  });
  const context = await browser.newContext(small);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(server.url + '?test-clock=1700000000&test-step&test-no-offline');
  await ready(page);

  const tap = (x, y) => page.touchscreen.tap(x, small.viewport.height - y);
  const step = (count) => page.evaluate((n) => window.Module.qtStep(n), count);
  // A fixed sequence of cells, so that every run plays the same games.
  let random = 12345;
  const nextCell = () => {
    random = (random * 1103515245 + 12345) % 2147483648;
    return where.cells[random % where.cells.length];
  };

  // What the page holds on the title after a game: the program's heap in use (its decoded images
  // apart), the WebAssembly memory, and the JavaScript heap after a collection.
  const session = await context.newCDPSession(page);
  const measure = async () => {
    await session.send('HeapProfiler.collectGarbage');
    const js = await session.send('Runtime.getHeapUsage');
    const wasm = await page.evaluate(() => ({
                                       heap: window.Module._qt_heap_in_use(),
                                       images: window.Module._qt_decoded_image_bytes(),
                                       memory: window.Module.HEAPU8.length,
                                     }));
    return {...wasm, js: js.usedSize};
  };

  await step(60);
  const title = await measure();
  const heap = [];
  for (let game = 0; game < kGames; ++game) {
    await tap(...where.start);
    await step(240);
    for (let frame = 0; frame < kFramesPerGame; frame += 20) {
      if (frame < 60 * 60) {
        await tap(...nextCell());
      }
      await step(20);
    }
    await tap(...where.ok);
    await step(180);
    heap.push(await measure());
  }

  const games =
      await page.evaluate(() => window.localStorage.getItem('quarterturn/LEADERBOARD_GAMES'));
  assert.equal(games, String(kGames), 'every game ends on the score panel and is recorded');
  t.diagnostic(`on the title before the first game: ${JSON.stringify(title)}`);
  t.diagnostic(`after each game: ${JSON.stringify(heap)}`);
  // Decoded images: the title's, which it draws, and at most the page's budget of images
  // nothing draws (16 MB at this density: about one scene's). Without letting go, every game's
  // new skin (some 4 MB here) would stay decoded for good.
  const kUnusedImageBudget = 16 * 1024 * 1024;
  for (const [game, after] of heap.entries()) {
    assert.ok(
        after.images <= title.images + kUnusedImageBudget,
        `decoded images after game ${game + 1}: ${after.images} bytes, beyond the title's ` +
            `${title.images} and the budget`);
  }
  // The rest of the heap: the first game makes what lasts (the play scene's pools, the log's
  // buffers); after it a leak of a game's scene, board or frame is hundreds of kilobytes.
  const kSlack = 64 * 1024;
  const beside = heap.map((after) => after.heap - after.images);
  assert.ok(
      beside.slice(2).every((bytes) => bytes <= beside[1] + kSlack),
      `the heap beside the images grows from game to game: ${beside.join(', ')} bytes`);
  // The page's JavaScript after a collection: what a game leaves there (its frames' times, its
  // sounds' nodes, a shared file) would add tens of kilobytes a game.
  assert.ok(
      heap.slice(2).every((after) => after.js <= heap[1].js + kSlack),
      `the JavaScript heap grows from game to game: ${heap.map((a) => a.js).join(', ')} bytes`);
  assert.deepEqual(errors, []);
});
