// The leaderboard server's page in Chromium: `quarterturn serve` on a data folder and key of
// its own, two genuine runs handed in (one on the day's board), and the page showing both
// boards with nothing fetched from anywhere but the server itself.
'use strict';

const assert = require('node:assert/strict');
const {spawn, execFileSync} = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const {top, launch} = require('./harness');

const program = process.env.QT_NATIVE_BINARY || path.join(top, 'build', 'quarterturn');
const assets = process.env.QT_ASSET_DIR || path.join(path.dirname(program), 'assets');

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

// Starts the server and waits for its line saying it listens.
function serve(dataDir, keyFile, port) {
  const child = spawn(program, ['serve', '--data-dir', dataDir, '--key-file', keyFile,
                                '--listen', `127.0.0.1:${port}`, '--workers', '1', '--assets', assets],
                      {stdio: ['ignore', 'ignore', 'pipe']});
  let said = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no server after 30 s: ${said}`)), 30000);
    child.stderr.on('data', (chunk) => {
      said += chunk;
      if (said.includes('listening on')) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${said}`)));
  });
}

// A whole game on the ticket's start second: the start button tapped, then nothing until the
// score panel (150 s of frames: the bonus seconds of a board that scores by itself take some
// dealt boards past 80 s); the game plays it once offscreen to learn the outcome it ends with.
function replayFor(seed, folder) {
  const frame = 1 / 60;
  const input = [
    JSON.stringify({'quarterturn-replay': 1, records: {BEST_SCORE: 0, LAST_SCORE: 0},
                    screen: [640, 1136], startSecond: seed}),
    JSON.stringify(['f', frame, 30]),
    JSON.stringify(['b', 1, 320, 288]),
    JSON.stringify(['e', 1, 320, 288]),
    JSON.stringify(['f', frame, 9000]),
  ].join('\n') + '\n';
  const file = path.join(folder, `game-${seed}.qtreplay`);
  fs.writeFileSync(file, input);
  const outcome = JSON.parse(execFileSync(
      program, ['replay', file, '--partial', '--json', '--assets', assets], {encoding: 'utf8'}));
  assert.equal(outcome.games.length, 1);
  const end = {end: {frames: outcome.frames, games: outcome.games, records: outcome.records,
                     scene: outcome.scene}};
  return {text: input + JSON.stringify(end) + '\n', score: outcome.games[0].score};
}

async function post(base, where, body, headers = {}) {
  const response = await fetch(base + where, {method: 'POST', body, headers});
  return {status: response.status, body: await response.json()};
}

test('the server page shows the daily and all-time boards and loads nothing from elsewhere',
     async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarterturn-page-'));
  const keyFile = path.join(folder, 'server.key');
  fs.writeFileSync(keyFile, crypto.randomBytes(32).toString('hex'), {mode: 0o600});
  const port = await freePort();
  const server = await serve(path.join(folder, 'data'), keyFile, port);
  const base = `http://127.0.0.1:${port}`;
  const browser = await launch();
  try {
    const scores = {};
    for (const [name, board] of [['Ada', 'daily'], ['Bob', 'open']]) {
      const made = await post(base, '/v1/tickets', JSON.stringify({name}));
      assert.equal(made.status, 201, JSON.stringify(made.body));
      const player = made.body.player;
      const proof = {'X-Quarterturn-Player': player.id, 'X-Quarterturn-Secret': player.secret};
      const ticket = board === 'open' ? made.body.ticket :
          (await post(base, '/v1/tickets', JSON.stringify({board}), proof)).body.ticket;
      const game = replayFor(ticket.seed, folder);
      const run = await post(base, '/v1/runs', game.text,
                             {...proof, 'X-Quarterturn-Ticket': ticket.token});
      assert.equal(run.status, 200, JSON.stringify(run.body));
      assert.equal(run.body.score, game.score);
      scores[name] = game.score;
    }

    const context = await browser.newContext();
    const page = await context.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.goto(base + '/');
    const sections = await page.$$eval('section', (all) => all.map((section) => ({
      title: section.querySelector('h2').textContent,
      rows: [...section.querySelectorAll('tbody tr')].map(
          (row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent.trim())),
    })));
    assert.equal(sections.length, 2);
    assert.match(sections[0].title, /^Daily board, \d{4}-\d{2}-\d{2} \(UTC\)$/);
    assert.equal(sections[1].title, 'All time');
    const scoreOf = (row) => Number(row[2].replace(/\D/g, ''));
    assert.deepEqual(sections[0].rows.map((row) => row[1]), ['Ada']);
    assert.equal(scoreOf(sections[0].rows[0]), scores.Ada);
    assert.deepEqual(sections[1].rows.map((row) => row[1]).sort(), ['Ada', 'Bob']);
    for (const row of sections[1].rows) {
      assert.equal(scoreOf(row), scores[row[1]]);
    }

    // One request, to the server; no script anywhere, no font but the reader's own.
    assert.deepEqual(requests, [base + '/']);
    assert.equal(await page.$$eval('script', (all) => all.length), 0);
    assert.equal(await page.$$eval('link', (all) => all.length), 0);
    const fonts = await page.evaluate(() => [...document.fonts].length);
    assert.equal(fonts, 0);
    await context.close();
  } finally {
    await browser.close();
    server.kill('SIGTERM');
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
