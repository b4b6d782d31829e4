// Opens the change reports New-Reports.ps1 wrote in headless Chromium (Debian's, driven
// through playwright-core) and checks what a person sees and does: the counts, every
// changed path, a click into the treemap, sorting and filtering, the fleet matrix, a
// page of 100,000 differences; no request leaves a page and no script fails. Writes
// screenshots beside the reports. Usage: node report.test.mjs <reports-dir>; ends with
// "browser: N passed, N failed".
import { chromium } from "playwright-core";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import assert from "node:assert/strict";

const dir = process.argv[2];
const expected = JSON.parse(readFileSync(join(dir, "expected.json"), "utf8"));
const profile = mkdtempSync(join(tmpdir(), "quillet-chromium-"));
// A fresh profile, and no background traffic of the browser's own.
let browser;
try {
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUILLET_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1400, height: 1000 },
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
} catch (e) {
  console.log(`Chromium did not start: ${e.message}`);
  console.log("browser: 0 passed, 1 failed");
  process.exit(1);
}

// Every page is watched: a request to anything but the report's own file, a script
// error or a console error fails the test that opened it.
async function open(name) {
  const page = await browser.newPage();
  const url = pathToFileURL(join(dir, name)).href;
  const problems = [];
  page.on("request", (r) => { if (r.url() !== url) problems.push(`request ${r.url()}`); });
  page.on("pageerror", (e) => problems.push(`script error ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console ${m.text()}`); });
  await page.goto(url);
  await page.waitForFunction(() => window.quilletReport !== undefined);
  page.problems = problems;
  return page;
}
async function close(page) {
  const problems = page.problems;
  await page.close();
  assert.deepEqual(problems, [], "the page made a request or had an error");
}
const value = (page, id) => page.$eval(`#${id}`, (e) => Number(e.dataset.value));
const shown = (page) => page.evaluate(() => window.quilletReport.shown());
async function typeFilter(page, text) {
  await page.fill("#text", text);
  await page.waitForFunction((t) => document.querySelector("#text").value === t, text);
  await page.waitForTimeout(200);
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test("the summary counts the known change set", async () => {
  for (const name of ["known.html", "records.html"]) {
    const page = await open(name);
    const k = expected.known;
    assert.deepEqual(
      [await value(page, "count-new"), await value(page, "count-missing"), await value(page, "count-changed"), await value(page, "count-moved")],
      [k.new, k.missing, k.changed, k.moved], name);
    assert.ok(await value(page, "bytes-added") >= 9000, name);
    assert.equal(await page.$eval("#shown", (e) => e.textContent), `${k.paths.length} von ${k.paths.length} Unterschieden`);
    await close(page);
  }
  const page = await open("known.html");
  assert.equal(await page.title(), "Bekannte Änderungen");
  const facts = await page.$eval("#snapshot-1", (e) => e.textContent);
  assert.match(facts, /md5/);
  assert.match(facts, /known/);
  assert.match(await page.$eval("#change-kinds", (e) => e.textContent), /Prüfsumme: 1/);
  await page.screenshot({ path: join(dir, "report.png"), fullPage: true });
  await close(page);
});

test("every changed path is in the treemap's tree and found by the filter", async () => {
  const page = await open("known.html");
  const paths = await page.evaluate(() => window.quilletReport.paths());
  for (const path of expected.known.paths) {
    assert.ok(paths.includes(path), `${path} is not in the tree`);
    await typeFilter(page, path);
    assert.ok((await shown(page)).includes(path), `${path} is not found by the filter`);
  }
  await close(page);
});

test("a click on a treemap cell zooms into the directory and filters the table; the breadcrumb leads back", async () => {
  const page = await open("known.html");
  const target = expected.known.changedDirectory;
  const all = (await shown(page)).length;
  const cell = (await page.evaluate(() => window.quilletReport.cells())).find((c) => c.path === target);
  assert.ok(cell, `no cell for ${target}`);
  await page.mouse.move(cell.x, cell.y);
  assert.equal(await page.$eval("#tip", (e) => e.hidden), false);
  assert.match(await page.$eval("#tip", (e) => e.textContent), /src/);
  await page.mouse.click(cell.x, cell.y);
  assert.equal(await page.evaluate(() => window.quilletReport.view()), target);
  const rows = await shown(page);
  assert.ok(rows.length > 0 && rows.length < all, `${rows.length} of ${all} rows`);
  for (const row of rows) assert.ok(row.startsWith(target + "/"), row);
  assert.match(await page.$eval("#crumbs", (e) => e.textContent), /src$/);
  await page.click("#crumbs a:first-child");
  assert.equal((await shown(page)).length, all);
  await close(page);
});

test("the table sorts by a column both ways and filters by text and by kind", async () => {
  const page = await open("known.html");
  const headers = await page.$$eval("#head th", (ths) => ths.map((t) => t.textContent));
  const pathColumn = headers.indexOf("Pfad");
  await page.click(`#head th:nth-child(${pathColumn + 1})`);
  const up = await shown(page);
  assert.deepEqual(up, [...up].sort());
  await page.click(`#head th:nth-child(${pathColumn + 1})`);
  assert.deepEqual(await shown(page), [...up].reverse());
  const sizeColumn = headers.indexOf("Länge nachher");
  await page.click(`#head th:nth-child(${sizeColumn + 1})`);
  const sizes = await page.$$eval("#body tr[data-row]", (trs, c) => trs.map((tr) => tr.children[c].textContent), sizeColumn);
  const numbers = sizes.filter((s) => s !== "").map((s) => Number(s.replace(/\./g, "")));
  assert.deepEqual(numbers, [...numbers].sort((a, b) => a - b));
  await typeFilter(page, "MAIN.C");
  assert.deepEqual((await shown(page)).map((p) => p.split("/").pop()), ["main.c"]);
  await typeFilter(page, "");
  await page.uncheck("#kinds input[data-kind='0']");
  const rest = await shown(page);
  assert.equal(rest.length, expected.known.paths.length - expected.known.new);
  await close(page);
});

test("the fleet page: a matrix of three hosts by top-level directory, shared changes first", async () => {
  const page = await open("fleet.html");
  const matrix = await page.$$eval("#matrix tr", (trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  assert.deepEqual(matrix.slice(1).map((r) => r[0]), expected.fleet.hosts);
  const columns = matrix[0];
  const etc = columns.indexOf("etc"), opt = columns.indexOf("opt"), variable = columns.indexOf("var");
  assert.ok(etc > 0 && opt > 0 && variable > 0, columns.join(","));
  assert.deepEqual(matrix.slice(1).map((r) => r[etc]), ["1", "1", "1"]);
  assert.deepEqual(matrix.slice(1).map((r) => r[variable]), ["1", "1", ""]);
  const drift = await page.$$eval("#drift tr[data-hosts]", (trs) => trs.map((tr) => [Number(tr.dataset.hosts), tr.children[1].textContent.trim()]));
  assert.deepEqual(drift[0], [3, expected.fleet.shared]);
  assert.deepEqual(drift.map((d) => d[0]), drift.map((d) => d[0]).sort((a, b) => b - a));
  assert.equal(drift.filter((d) => d[0] === 1).length >= 3, true);
  // A click on a cell shows that host's differences in that directory.
  await page.click(`#matrix td[data-host='1']:nth-child(${etc + 1})`);
  const rows = await shown(page);
  assert.deepEqual(rows, [expected.fleet.shared]);
  await page.click("#show-all");
  await page.screenshot({ path: join(dir, "fleet.png"), fullPage: true });
  await close(page);
});

test("a page of 100,000 differences loads, shows all and renders only the visible rows", async () => {
  const page = await open("large.html");
  assert.equal(await page.$eval("#shown", (e) => e.textContent), "100.000 von 100.000 Unterschieden");
  assert.ok(await page.$$eval("#body tr", (trs) => trs.length) < 200);
  await page.$eval("#grid", (g) => { g.scrollTop = g.scrollHeight; });
  await page.waitForTimeout(200);
  const last = await page.$$eval("#body tr[data-row]", (trs) => trs.map((tr) => tr.children[1].textContent));
  assert.ok(last.includes("/srv/data/d999/file99999.dat"), last.slice(-3).join(","));
  await typeFilter(page, "file4242.dat");
  assert.deepEqual(await shown(page), ["/srv/data/d242/file4242.dat"]);
  await page.screenshot({ path: join(dir, "large.png") });
  await close(page);
});

let passed = 0, failed = 0;
for (const t of tests) {
  try {
    await t.body();
    passed++;
    console.log(`ok - ${t.name}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${t.name}\n  ${String(e && e.stack || e).split("\n").join("\n  ")}`);
  }
}
await browser.close();
rmSync(profile, { recursive: true, force: true });
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
