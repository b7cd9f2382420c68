// Figures of the page in headless Chromium (SwiftShader: WebGL 2 drawn by the CPU), not a test:
// the time to the first picture, and, with mission 0 played by the built-in player, pictures a
// second and the game's mean step while a wave is on screen, at a phone's 412 x 915 CSS pixels
// for device pixel ratios 1 and 2.625.
//   node bench/page_figures.mjs [URL]   (scripts/serve-page serves the page; default its port)
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const tools = process.env.IRONCOVER_WEB_TOOLS || path.join(root, 'build', 'web-tools');
const { chromium } = createRequire(path.join(tools, 'node_modules', '/'))('playwright-core');
const base = process.argv[2] || 'http://127.0.0.1:8080/';

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--disable-background-networking', '--disable-component-update'],
});
for (const ratio of [1, 2.625]) {
  const context = await browser.newContext({ viewport: { width: 412, height: 915 },
                                             deviceScaleFactor: ratio, hasTouch: true,
                                             isMobile: true });
  const page = await context.newPage();
  await page.goto(base + '?scene=Mission0&bot');
  await page.waitForFunction(() => window.ironcover.firstPictureMs > 0);
  const first = await page.evaluate(() => window.ironcover.firstPictureMs);
  // The first wave is out and shooting by then.
  await page.waitForTimeout(8000);
  const a = await page.evaluate(() => window.ironcover.figures());
  const t0 = Date.now();
  await page.waitForTimeout(5000);
  const b = await page.evaluate(() => window.ironcover.figures());
  const seconds = (Date.now() - t0) / 1000;
  const steps = b.frames - a.frames;
  const stepMicros = (b.stepMicros * b.frames - a.stepMicros * a.frames) / steps;
  const size = await page.evaluate(() => [document.getElementById('canvas').width,
                                          document.getElementById('canvas').height]);
  console.log(`ratio ${ratio}: canvas ${size[0]}x${size[1]}, first picture ${first.toFixed(0)} ms, ` +
              `${((b.pictures - a.pictures) / seconds).toFixed(1)} pictures/s, ` +
              `${(steps / seconds).toFixed(1)} steps/s, ${stepMicros.toFixed(0)} us a step`);
  await context.close();
}
await browser.close();
