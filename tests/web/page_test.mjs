// The page in a real browser: Debian's Chromium, headless, drawing WebGL 2 in software, as a
// phone of 412 x 915 CSS pixels with touch and a device pixel ratio of 2.625. The page is served
// by scripts/serve-page from the browser tree's page folder.
//
//   IRONCOVER_PAGE_DIR   the page's folder (build/wasm/page)
//   IRONCOVER_WEB_TOOLS  where scripts/setup-page put playwright-core (build/web-tools)
//   IRONCOVER_PAGE_PICTURES  if set, a folder the pictures of the page are written to
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { decodePng, distinctColours } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const pageDir = process.env.IRONCOVER_PAGE_DIR || path.join(root, 'build', 'wasm', 'page');
const tools = process.env.IRONCOVER_WEB_TOOLS || path.join(root, 'build', 'web-tools');
const pictures = process.env.IRONCOVER_PAGE_PICTURES || '';
const { chromium } = createRequire(path.join(tools, 'node_modules', '/'))('playwright-core');

const kPhone = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625,
                 hasTouch: true, isMobile: true };
const kAccept = 'Canvas/PrivacyPolicyPanel/AcceptButton';
const kMainPlay = 'Canvas/MainMenuPanel/PlayButton';
const kMissionTile = 'Canvas/MissionSelectionPanel/Mission0';
const kMissionPlay = 'Canvas/MissionSelectionPanel/PlayButton';
const kLaunch = 'Canvas/GunSelectionPanel/LaunchButton';
const kPause = 'Gameplay:Canvas/Hud/PauseButton';
const kPausePanel = 'Gameplay:Canvas/PausePanel';
const kResume = 'Gameplay:Canvas/PausePanel/ResumeButton';
const kVictory = 'Gameplay:Canvas/VictoryPanel';
const kVictoryMenu = 'Gameplay:Canvas/VictoryPanel/MenuButton';

let server, base, browser;

before(async () => {
  server = spawn('python3', [path.join(root, 'scripts', 'serve-page'), '--dir', pageDir,
                             '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [first] = await once(server.stdout, 'data');
  base = /serving (\S+)/.exec(first.toString())[1];
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--disable-background-networking', '--disable-component-update'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
});

// A phone's browser makes every audio context held back (suspended) until the player first
// touches the page; headless Chromium lets them play at once, so the page is given the phone's
// rule: a context starts suspended and only resume() wakes it.
function holdSoundBack() {
  const Real = window.AudioContext;
  window.AudioContext = window.webkitAudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      this.suspend();
    }
  };
}

// A page of the game in `context`, its trace lines gathered and its errors failing the test.
async function open(context, query = '') {
  const page = await context.newPage();
  await page.addInitScript(holdSoundBack);
  page.trace = [];
  page.problems = [];
  page.on('console', (m) => {
    const text = m.text();
    if (text.startsWith('{')) page.trace.push(JSON.parse(text));
    else if (m.type() === 'error') page.problems.push(text);
  });
  page.on('pageerror', (e) => page.problems.push(e.message));
  const started = Date.now();
  await page.goto(base + query);
  await page.waitForFunction(() => window.ironcover.firstPictureMs > 0, null, { timeout: 30000 });
  page.firstPictureMs = await page.evaluate(() => window.ironcover.firstPictureMs);
  page.loadedAfterMs = Date.now() - started;
  return page;
}

// Polls the page until `fn` (run in the page) returns something true, or fails naming `what`.
async function until(page, what, fn, arg, seconds = 20) {
  try {
    return await page.waitForFunction(fn, arg, { timeout: seconds * 1000, polling: 50 });
  } catch (e) {
    throw new Error(`${what} did not come within ${seconds} s`);
  }
}

const widget = (page, p) => page.evaluate((w) => window.ironcover.widget(w), p);

// Taps the widget at `p` once a tap there would press it, as a finger does.
async function tap(page, p, seconds = 20) {
  await until(page, `${p} to take a tap`, (w) => window.ironcover.widget(w).state === 'tappable',
              p, seconds);
  const at = await widget(page, p);
  await page.touchscreen.tap(at.x, at.y);
}

// The page as the phone shows it, at its device pixels; written at CSS pixels (412 x 915) when
// pictures are asked for.
async function picture(page, name) {
  const png = await page.screenshot();
  if (pictures) {
    fs.mkdirSync(pictures, { recursive: true });
    await page.screenshot({ path: path.join(pictures, name + '.png'), scale: 'css' });
  }
  return decodePng(png);
}

const shots = (page) =>
  page.trace.filter((l) => l.kind === 'audio' && /_shot$/.test(l.clip || '')).length;

test('the menu draws at the phone\'s own pixels, sound waits for the first tap, and a finger ' +
     'plays a mission through privacy, the mission list and LAUNCH', async () => {
  const context = await browser.newContext(kPhone);
  const page = await open(context, '?trace');
  console.log(`first picture ${page.firstPictureMs.toFixed(0)} ms after navigation`);
  assert.ok(page.firstPictureMs < 5000, `first picture after ${page.firstPictureMs} ms`);

  // The canvas fills the phone's screen, its drawing buffer at the device's pixels.
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { w: r.width, h: r.height, bw: c.width, bh: c.height,
             scroll: document.scrollingElement.scrollHeight };
  });
  assert.deepEqual([canvas.w, canvas.h], [412, 915]);
  assert.deepEqual([canvas.bw, canvas.bh], [Math.round(412 * 2.625), Math.round(915 * 2.625)]);
  assert.equal(canvas.scroll, 915, 'the page does not scroll');

  await until(page, 'the privacy panel', (w) => window.ironcover.widget(w).state !== 'absent',
              kAccept);
  const menu = await picture(page, 'page-privacy');
  assert.equal(menu.width, Math.round(412 * 2.625));
  assert.ok(distinctColours(menu) > 50, 'the menu is drawn, not a blank canvas');
  assert.equal(await page.evaluate(() => window.ironcover.audio()), 'suspended',
               'the browser holds the sound back before a tap');

  await tap(page, kAccept);
  await until(page, 'the sound after the first tap',
              () => window.ironcover.audio() === 'running');
  await tap(page, kMainPlay);
  await tap(page, kMissionTile);
  await tap(page, kMissionPlay);
  await tap(page, kLaunch);
  await until(page, 'the mission', (w) => window.ironcover.widget(w).state === 'tappable',
              kPause, 30);
  // Let the player reach his first cover, then hold a finger in the middle of the screen.
  await page.waitForTimeout(6000);
  const before = shots(page);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent',
                 { type: 'touchStart', touchPoints: [{ x: 206, y: 420 }] });
  await page.waitForTimeout(2500);
  const fight = await picture(page, 'page-fight');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  assert.ok(shots(page) > before, 'a held finger fires');
  assert.ok(distinctColours(fight) > 50);

  await tap(page, kPause);
  await until(page, 'the pause panel', (w) => window.ironcover.widget(w).state !== 'absent',
              kPausePanel);
  await picture(page, 'page-paused');
  await tap(page, kResume);
  await until(page, 'the pause panel gone', (w) => window.ironcover.widget(w).state === 'absent',
              kPausePanel);

  // The page going hidden pauses the mission, as a phone's app switch does.
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await until(page, 'the pause panel on hiding',
              (w) => window.ironcover.widget(w).state !== 'absent', kPausePanel);

  assert.deepEqual(page.problems, []);
  const f = await page.evaluate(() => window.ironcover.figures());
  console.log(`${f.pictures} pictures, ${f.frames} frames, ${f.stepMicros.toFixed(0)} us a step`);
  await context.close();
});

test('the built-in player wins mission 0, and the coins it earned are there after a reload ' +
     'and in a tab opened after this one closed', async () => {
  const context = await browser.newContext(kPhone);
  // Four times faster than real time: the mission takes about 50 s of game time.
  let page = await open(context, '?scene=Mission0&bot&trace&speed=4');
  await until(page, 'the victory panel', (w) => window.ironcover.widget(w).state !== 'absent',
              kVictory, 100);
  assert.ok(page.trace.some((l) => l.kind === 'event' && l.text === 'LevelCompleted : 0'));
  // The victory's interstitial comes and goes before its buttons take a tap.
  await until(page, 'the victory panel after its interstitial',
              (w) => window.ironcover.widget(w).state === 'tappable', kVictoryMenu, 60);
  await page.waitForTimeout(500);
  await picture(page, 'page-victory');
  const coins = await page.evaluate(() => window.ironcover.storeInt('COINS', -1));
  assert.ok(coins > 0, `the bot earned coins (${coins})`);
  assert.equal(await page.evaluate(() => window.ironcover.storeInt('LEVEL_STATUS1', 0)), 1);
  assert.deepEqual(page.problems, []);

  await page.reload();
  await page.waitForFunction(() => window.ironcover.firstPictureMs > 0);
  assert.equal(await page.evaluate(() => window.ironcover.storeInt('COINS', -1)), coins);

  await page.close();
  page = await open(context);
  assert.equal(await page.evaluate(() => window.ironcover.storeInt('COINS', -1)), coins);
  assert.equal(await page.evaluate(() => window.ironcover.storeInt('LEVEL_STATUS1', 0)), 1);
  assert.deepEqual(page.problems, []);
  await context.close();
});
