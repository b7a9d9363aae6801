// The page on a leaderboard server: a real `quarterturn serve` on a scratch folder and key,
// allowing the test page's origin, and the page's own client. Games played in the page are
// handed in and ranked; games played while the server is away wait in the page's storage and
// are handed in once, each, when it is back; a server that does not allow the page leaves the
// game playing on the page, said in one line.
'use strict';

const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const {top, serve: serveSite, launch, ready} = require('./harness');
const {runNative} = require('./scenario');

const program = process.env.QT_NATIVE_BINARY || path.join(top, 'build', 'quarterturn');
const assets = process.env.QT_ASSET_DIR || path.join(path.dirname(program), 'assets');

// A small screen: the games are about the network, not pixels, and draw fast.
const small = {
  viewport: {width: 390, height: 844},
  deviceScaleFactor: 1,
  isMobile: true,
  hasTouch: true
};

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// `quarterturn serve` on the folder; its request lines ("POST /v1/runs 200") are collected.
class Server {
  constructor(folder, port, origins) {
    this.folder = folder;
    this.port = port;
    this.origins = origins;
    this.lines = [];
    this.base = `http://127.0.0.1:${port}`;
  }
  start() {
    const args = [
      'serve', '--data-dir', path.join(this.folder, 'data'), '--key-file',
      path.join(this.folder, 'server.key'), '--listen', `127.0.0.1:${this.port}`, '--workers', '1',
      '--assets', assets
    ];
    for (const origin of this.origins) {
      args.push('--allow-origin', origin);
    }
    this.child = spawn(program, args, {stdio: ['ignore', 'ignore', 'pipe']});
    let said = '';
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no server after 30 s: ${said}`)), 30000);
      this.child.stderr.on('data', (chunk) => {
        said += chunk;
        const lines = said.split('\n');
        said = lines.pop();
        for (const line of lines) {
          this.lines.push(line);
          if (line.includes('listening on')) {
            clearTimeout(timer);
            resolve();
          }
        }
      });
      this.child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${said}`)));
    });
  }
  stop() {
    if (!this.child || this.child.exitCode !== null) {
      return Promise.resolve();
    }
    const child = this.child;
    return new Promise((resolve) => {
      child.removeAllListeners('exit');
      child.on('exit', () => resolve());
      child.kill('SIGTERM');
    });
  }
  count(line) {
    return this.lines.filter((said) => said === line).length;
  }
  async board(name) {
    const response = await fetch(`${this.base}/v1/boards/${name}?limit=10`);
    assert.equal(response.status, 200);
    return response.json();
  }
}

function scratch() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarterturn-online-'));
  fs.writeFileSync(
      path.join(folder, 'server.key'), crypto.randomBytes(32).toString('hex'), {mode: 0o600});
  return folder;
}

// Where START and the score panel's OK are on this screen: the native game's dumps.
let where = null;
function layout() {
  if (where) {
    return where;
  }
  const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, 'fixtures', 'phone-game.json')));
  fixture.screen = {width: small.viewport.width, height: small.viewport.height};
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarterturn-online-layout-'));
  const script = path.join(folder, 'layout.json');
  fs.writeFileSync(script, JSON.stringify(fixture));
  const dumps = runNative(script);
  const read = (name) => JSON.parse(fs.readFileSync(path.join(dumps, name), 'utf8'));
  const centre = (box) => [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
  where = {
    start: centre(read('title.json').nodes['startgame-hd.png'].box),
    ok: centre(read('over.json').nodes['m_btn_ok'].box),
  };
  return where;
}

// The page in a context of its own (its storage kept across reloads), its log lines collected.
async function openPage(browser, siteUrl, server) {
  const context = await browser.newContext(small);
  const page = await context.newPage();
  const lines = [];
  const errors = [];
  page.on('console', (message) => {
    lines.push(message.text());
    if (message.type() === 'error' && /^quarterturn /.test(message.text())) {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  const url = `${siteUrl}?test-clock=1700000000&test-step&test-no-offline&leaderboard=` +
      encodeURIComponent(server.base);
  await page.goto(url);
  await ready(page);
  return {context, page, lines, errors, url};
}

const step = (page, count) => page.evaluate((n) => window.Module.qtStep(n), count);
const tap = (page, [x, y]) => page.touchscreen.tap(x, small.viewport.height - y);
const online = (page) => page.evaluate(() => window.Module.qtOnline || {});
const games = (page) =>
    page.evaluate(() => Number(window.localStorage.getItem('quarterturn/LEADERBOARD_GAMES') || 0));
const lastScore = (page) =>
    page.evaluate(() => Number(window.localStorage.getItem('quarterturn/LAST_SCORE') || 0));

// Steps frames (the client's answers land at frames) until `done` holds, within real time.
async function stepUntil(page, done, what, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  while (!(await done())) {
    if (Date.now() > deadline) {
      throw new Error(`not within ${seconds} s: ${what}`);
    }
    await step(page, 10);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// One game from the title: START, nothing more until the score panel, then OK to the title.
async function playGame(page) {
  const before = await games(page);
  await tap(page, layout().start);
  for (let frame = 0; frame < 150 * 60 && (await games(page)) === before; frame += 120) {
    await step(page, 120);
  }
  assert.equal(await games(page), before + 1, 'the game reached its score panel');
  const score = await lastScore(page);
  await step(page, 120);
  await tap(page, layout().ok);
  await step(page, 180);
  return score;
}

const notServing = (lines) => lines.filter((line) => /does not serve now/.test(line));

test('a game played in the page is handed in, accepted and ranked by the server', async () => {
  const folder = scratch();
  const site = await serveSite();
  const server = new Server(folder, await freePort(), [site.url.replace(/\/$/, '')]);
  await server.start();
  const browser = await launch();
  try {
    const {page, lines, errors} = await openPage(browser, site.url, server);
    await stepUntil(
        page, async () => (await online(page)).spares === 3, 'three spare tickets fetched ahead');
    assert.equal(server.count('POST /v1/tickets 201'), 1, 'one player made');

    const score = await playGame(page);
    await stepUntil(
        page,
        async () => server.count('POST /v1/runs 200') === 1 && (await online(page)).queued === 0,
        'the run handed in and accepted');
    const board = await server.board('all-time');
    assert.equal(board.top.length, 1);
    assert.equal(board.top[0].score, score);
    assert.ok(
        lines.some((line) => line.includes(`the game of ${score} points is accepted`)),
        lines.join('\n'));
    // A spare was dealt and made good again.
    await stepUntil(page, async () => (await online(page)).spares === 3, 'the spares topped up');

    // The secret goes nowhere but the requests' headers: never into a line of the log.
    const player = await page.evaluate(
        (origin) => JSON.parse(window.localStorage.getItem(`quarterturn-online/${origin}/player`)),
        `http://127.0.0.1:${server.port}`);
    assert.match(player.secret, /^[0-9a-f]{64}$/);
    assert.equal(board.top[0].player, player.id);
    assert.ok(lines.every((line) => !line.includes(player.secret)), 'the secret was logged');
    assert.deepEqual(notServing(lines), []);

    // The title's two score requests are the server's: a page that has lost its own records
    // hears the best and the last from it.
    assert.ok(score > 0, 'the game scored');
    await page.evaluate(() => {
      for (const key of Object.keys(window.localStorage)) {
        if (key.startsWith('quarterturn/')) {
          window.localStorage.removeItem(key);
        }
      }
    });
    await page.reload();
    await ready(page);
    const records = () => page.evaluate(
        () =>
            [Number(window.localStorage.getItem('quarterturn/BEST_SCORE')),
             Number(window.localStorage.getItem('quarterturn/LAST_SCORE')),
    ]);
    await stepUntil(
        page, async () => (await records()).every((value) => value === score),
        'the title answered from the server');
    assert.equal(await games(page), 0, 'nothing of the page\'s own leaderboard came back');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    await site.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

test('games played while the server is away wait in the page and are handed in once', async () => {
  const folder = scratch();
  const site = await serveSite();
  const server = new Server(folder, await freePort(), [site.url.replace(/\/$/, '')]);
  await server.start();
  const browser = await launch();
  try {
    const opened = await openPage(browser, site.url, server);
    const {page} = opened;
    await stepUntil(page, async () => (await online(page)).spares === 3, 'three spares');
    await server.stop();

    const scores = [await playGame(page), await playGame(page)];
    await stepUntil(page, async () => (await online(page)).queued === 2, 'two runs waiting');
    assert.equal(notServing(opened.lines).length, 1, opened.lines.join('\n'));
    const kept = await page.evaluate(
        (origin) => JSON.parse(window.localStorage.getItem(`quarterturn-online/${origin}/runs`)),
        `http://127.0.0.1:${server.port}`);
    assert.deepEqual(kept.map((run) => run.score), scores, 'oldest first, in the storage');

    // Back, and the page opened again later: what waited is handed in, each run once.
    await server.start();
    await opened.page.reload();
    await ready(page);
    await stepUntil(
        page,
        async () => (await online(page)).queued === 0 && server.count('POST /v1/runs 200') === 2,
        'both waiting runs accepted');
    await step(page, 600);
    assert.equal(server.count('POST /v1/runs 200'), 2);
    assert.equal(
        server.lines.filter((line) => /^POST \/v1\/runs /.test(line)).length, 2,
        server.lines.join('\n'));
    const board = await server.board('all-time');
    assert.equal(board.top.length, 1);
    assert.equal(board.top[0].score, Math.max(...scores));
    const accepted = opened.lines.filter((line) => /points is accepted/.test(line));
    assert.equal(accepted.length, 2, opened.lines.join('\n'));
  } finally {
    await browser.close();
    await server.stop();
    await site.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

test('a server that does not allow the page leaves the game on the page, said once', async () => {
  const folder = scratch();
  const site = await serveSite();
  const server = new Server(folder, await freePort(), ['https://elsewhere.example.org']);
  await server.start();
  const browser = await launch();
  try {
    const {page, lines, errors} = await openPage(browser, site.url, server);
    // The first try, and the retry 5 s later.
    await stepUntil(
        page, async () => (await page.evaluate(() => window.Module.qtOnlineRequests || 0)) >= 2,
        'a retry after the first failure: ' + lines.join('\n'), 30);
    const score = await playGame(page);
    assert.equal(await games(page), 1);
    assert.ok(score >= 0);
    const state = await online(page);
    assert.equal(state.spares, 0);
    assert.equal(state.queued, 0, 'a game without a ticket stays on the page');
    assert.equal(state.offline, true);
    assert.equal(notServing(lines).length, 1, lines.join('\n'));
    assert.deepEqual(errors, []);
    // The browser asked first, and was told nothing it may use.
    assert.ok(
        server.lines.some((line) => /^OPTIONS \/v1\/tickets 403$/.test(line)),
        server.lines.join('\n'));
    assert.equal(server.count('POST /v1/tickets 201'), 0);
  } finally {
    await browser.close();
    await server.stop();
    await site.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

// Every request carries the player's secret: the page takes plain http to this machine only,
// as the desktop does, and plays without the server otherwise, said in one line.
test('an address the page cannot use leaves it without a server, said once', async () => {
  const site = await serveSite();
  const browser = await launch();
  try {
    const {page, lines} = await openPage(browser, site.url, {base: 'http://board.example.org'});
    await step(page, 120);
    const said = lines.filter((line) => /leaderboard address .* cannot be used/.test(line));
    assert.equal(said.length, 1, lines.join('\n'));
    assert.match(said[0], /^quarterturn error /);
    assert.match(said[0], /plain http/);
    assert.equal(await page.evaluate(() => window.Module.qtOnlineRequests), undefined);
    assert.equal(await page.evaluate(() => window.Module.qtOnline), undefined);
  } finally {
    await browser.close();
    await site.close();
  }
});
