// Runs one script in a loop through Playwright against the Chromium named, with the
// engine's general switches, and prints the mean time of one round trip in nanoseconds.
// Usage: node playwright_loop.js <chromium> <url> <iterations>
const { chromium } = require(process.env.PLAYWRIGHT_CORE || 'playwright-core');

(async () => {
  const [chromiumPath, url, iterationsText] = process.argv.slice(2);
  const iterations = parseInt(iterationsText, 10) || 1000;
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
                '--force-color-profile=srgb'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: chromiumPath,
                                          headless: true, args });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    const script = "document.getElementsByTagName('a').length";
    for (let i = 0; i < 50; ++i) String(await page.evaluate(script));  // warm up
    const start = process.hrtime.bigint();
    let text = '';
    for (let i = 0; i < iterations; ++i) text = String(await page.evaluate(script));
    const elapsed = process.hrtime.bigint() - start;
    console.log(JSON.stringify({ meanNs: Number(elapsed) / iterations, text }));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
