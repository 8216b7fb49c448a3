// The Playwright side of start-up, memory and frames per second, on the Chromium
// named, with the same switches as playwright_loop.js; prints one JSON line of figures.
// Usage: node playwright_page.js <what> <chromium> <url> <width> <height> [seconds]
//   startup     launch, new page, navigation and first screenshot, in ms
//   memory      the same, then {"ready":true,"pid":<node>} once the page has settled;
//               the caller measures the process tree and closes standard input
//   screencast  frames per second a CDP session receives from Page.startScreencast
//               (JPEG, every frame, each acknowledged at once) over <seconds>
const { chromium } = require(process.env.PLAYWRIGHT_CORE || 'playwright-core');

const kSettleMs = 2000;
const kWarmUpMs = 1000;

function launchArgs() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
                '--force-color-profile=srgb'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const msSince = (start) => Number(process.hrtime.bigint() - start) / 1e6;

(async () => {
  const [what, chromiumPath, url, widthText, heightText, secondsText] = process.argv.slice(2);
  const viewport = { width: parseInt(widthText, 10), height: parseInt(heightText, 10) };
  const start = process.hrtime.bigint();
  const browser = await chromium.launch({ executablePath: chromiumPath,
                                          headless: true, args: launchArgs() });
  try {
    const page = await browser.newPage({ viewport });
    await page.goto(url);
    if (what === 'startup' || what === 'memory') {
      await page.screenshot();
      const startupMs = msSince(start);
      if (what === 'startup') {
        console.log(JSON.stringify({ startupMs }));
        return;
      }
      await sleep(kSettleMs);
      console.log(JSON.stringify({ ready: true, pid: process.pid, startupMs }));
      process.stdin.resume();
      await new Promise((resolve) => process.stdin.on('end', resolve).on('close', resolve));
      return;
    }
    if (what === 'screencast') {
      const seconds = parseFloat(secondsText) || 5;
      const session = await page.context().newCDPSession(page);
      let frames = 0;
      session.on('Page.screencastFrame', (frame) => {
        ++frames;
        session.send('Page.screencastFrameAck', { sessionId: frame.sessionId }).catch(() => {});
      });
      await session.send('Page.startScreencast', { format: 'jpeg', everyNthFrame: 1 });
      await sleep(kWarmUpMs);
      const counted = frames;
      const from = process.hrtime.bigint();
      await sleep(seconds * 1000);
      const fps = (frames - counted) / (msSince(from) / 1000);
      await session.send('Page.stopScreencast');
      console.log(JSON.stringify({ fps }));
      return;
    }
    throw new Error('unknown measurement ' + what);
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
