// Plays a scenario script of the native game (docs/scenario.md) in the page, frame for frame:
// the native `quarterturn scenario` runs it first, offscreen, and its dumps say where the page
// taps, its screenshots what the page must show.
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {top, phone, tapAt} = require('./harness');

// The buttons a script presses, by the node that draws them.
const buttonNodes = {
  start: 'startgame-hd.png',
  pause: 'm_btn_pause',
  resume: 'm_btn_resume',
  home: 'm_btn_home',
  ok: 'm_btn_ok',
  facebook: 'm_btn_fb',
  twitter: 'm_btn_tw',
  promotion: 'menu_site-hd.png',
  'play now': 'btn_playnow_up.png',
};

function centre(box) {
  return [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
}

// Runs the script natively into a fresh folder; returns the folder.
function runNative(script) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarterturn-web-'));
  const binary = process.env.QT_NATIVE_BINARY || path.join(top, 'build', 'quarterturn');
  execFileSync(binary, ['scenario', script, '--output-dir', folder], {stdio: 'pipe'});
  return folder;
}

// How many of the canvas's pixels differ from the PNG, and by how much at most in a channel.
async function compareWithPng(page, pngFile) {
  const base64 = fs.readFileSync(pngFile).toString('base64');
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.getElementById('canvas');
    if (image.width !== canvas.width || image.height !== canvas.height) {
      return {size: [image.width, image.height, canvas.width, canvas.height], differing: -1};
    }
    const scratch = document.createElement('canvas');
    scratch.width = image.width;
    scratch.height = image.height;
    const context = scratch.getContext('2d');
    context.drawImage(image, 0, 0);
    const expected = context.getImageData(0, 0, image.width, image.height).data;
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    let largest = 0;
    const box = [canvas.width, canvas.height, -1, -1];  // left, top, right, bottom
    for (let i = 0; i < shown.length; i += 4) {
      const d = Math.max(
          Math.abs(shown[i] - expected[i]), Math.abs(shown[i + 1] - expected[i + 1]),
          Math.abs(shown[i + 2] - expected[i + 2]));
      if (d > 0) {
        differing++;
        largest = Math.max(largest, d);
        const x = (i / 4) % canvas.width;
        const y = Math.floor(i / 4 / canvas.width);
        box[0] = Math.min(box[0], x);
        box[1] = Math.min(box[1], y);
        box[2] = Math.max(box[2], x);
        box[3] = Math.max(box[3], y);
      }
    }
    return {differing, largest, pixels: shown.length / 4, box: differing ? box : null};
  }, base64);
}

// Replays the steps in a page opened with ?test-step. `onScreenshot(name, comparison)` hears
// every screenshot step.
async function replay(page, script, nativeFolder, onScreenshot) {
  const steps = JSON.parse(fs.readFileSync(script, 'utf8')).steps;
  let dump = null;
  // Fingers of touch steps, down at once: the browser is told every finger still down.
  let session = null;
  const fingers = new Map();
  const points = () => [...fingers.entries()].map(([id, [x, y]]) => ({x, y, id}));
  for (const step of steps) {
    if ('advance' in step) {
      await page.evaluate((count) => window.Module.qtStep(count), Math.round(step.advance * 60));
    } else if ('frame' in step && Math.abs(step.frame - 1 / 60) < 1e-9) {
      await page.evaluate(() => window.Module.qtStep(1));
    } else if ('dump' in step) {
      dump = JSON.parse(fs.readFileSync(path.join(nativeFolder, step.dump), 'utf8'));
    } else if ('press' in step) {
      const node = dump && dump.nodes[buttonNodes[step.press]];
      if (!node) {
        throw new Error(`no dump before the press of '${step.press}' shows its button`);
      }
      await tapAt(page, ...centre(node.box));
    } else if ('tap' in step) {
      // The native game taps the cell's centre: that is the piece's while it sits still.
      const cell = dump && dump.cells[step.tap];
      if (!cell || !dump.nodes[cell.node] || cell.falling || cell.turning) {
        throw new Error(`the dump before the tap on cell ${step.tap} shows no piece at rest there`);
      }
      await tapAt(page, ...centre(dump.nodes[cell.node].box));
    } else if ('touch' in step && (step.touch === 'began' || step.touch === 'ended')) {
      const cell = dump && dump.cells[step.cell];
      if (!cell || !dump.nodes[cell.node] || cell.falling || cell.turning) {
        throw new Error(
            `the dump before the touch on cell ${step.cell} shows no piece at rest there`);
      }
      session = session || await page.context().newCDPSession(page);
      const [x, y] = centre(dump.nodes[cell.node].box);
      const ratio = phone.deviceScaleFactor;
      const finger = step.finger || 1;
      if (step.touch === 'began') {
        fingers.set(finger, [x / ratio, (phone.viewport.height * ratio - y) / ratio]);
        await session.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: points()});
      } else {
        fingers.delete(finger);
        await session.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: points()});
      }
    } else if (step.key === 'escape') {
      // The native game's back key is the desktop's Escape; the page takes the same key.
      await page.keyboard.press('Escape');
    } else if (step.background === true || step.foreground === true) {
      // The page goes out of sight and comes back, as when the phone shows another app.
      await page.evaluate((hidden) => {
        Object.defineProperty(document, 'hidden', {value: hidden, configurable: true});
        Object.defineProperty(
            document, 'visibilityState',
            {value: hidden ? 'hidden' : 'visible', configurable: true});
        document.dispatchEvent(new Event('visibilitychange'));
      }, step.background === true);
    } else if ('screenshot' in step) {
      await onScreenshot(
          step.screenshot, await compareWithPng(page, path.join(nativeFolder, step.screenshot)));
    } else {
      throw new Error(`the page cannot replay the step ${JSON.stringify(step)}`);
    }
  }
}

module.exports = {
  runNative,
  replay,
  compareWithPng
};
