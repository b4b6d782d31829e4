// Times how long headless Chromium takes to open a change report until its script has
// drawn it (window.quilletReport is set), against a blank page, alternating the two
// in the same browser. Usage: node change-report-load.mjs <report.html> <runs>
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { pathToFileURL } from "node:url";

const [report, runs = "5"] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), "quillet-bench-"));
const blank = join(profile, "blank.html");
writeFileSync(blank, "<!DOCTYPE html><html><body></body></html>");
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.QUILLET_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  viewport: { width: 1400, height: 1000 },
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
async function time(file, ready) {
  const page = await browser.newPage();
  const start = performance.now();
  await page.goto(pathToFileURL(file).href);
  if (ready) await page.waitForFunction(() => window.quilletReport !== undefined, null, { polling: 10 });
  const seconds = (performance.now() - start) / 1000;
  await page.close();
  return seconds;
}
await time(blank, false);
await time(report, true);
const blanks = [], reports = [];
for (let i = 0; i < Number(runs); i++) {
  blanks.push(await time(blank, false));
  reports.push(await time(report, true));
}
await browser.close();
rmSync(profile, { recursive: true, force: true });
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const f = (a) => a.map((s) => s.toFixed(3)).join(", ");
console.log(`blank page: median ${median(blanks).toFixed(3)} s (${f(blanks)})`);
console.log(`report:     median ${median(reports).toFixed(3)} s (${f(reports)})`);
console.log(`report beyond the blank page: ${(median(reports) - median(blanks)).toFixed(3)} s`);
