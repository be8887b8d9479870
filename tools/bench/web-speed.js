// The WebAssembly build's speed against the native zelk-uci: the bench's 16
// searches (tools/zelk-tool/bench.cpp) through each, in node and in headless
// Chromium (a worker of the site served locally); nodes per second summed
// over the searches, the median of the runs, and the median of each run's
// ratio to native (the three of a run are timed one after the other, so a
// ratio holds up better than a speed while other work comes and goes).
// Usage: ZELK_SITE=build-web/site ZELK_NATIVE=build node tools/bench/web-speed.js [RUNS]
// (after `npm ci` in tests/web, whose puppeteer-core drives Debian's Chromium).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const tests = path.join(__dirname, '../../tests/web');
const { loadEngine, nativeReplies, figures } = require(path.join(tests, 'engine.js'));
const { serve, launch } = require(path.join(tests, 'browser.js'));

const source = fs.readFileSync(path.join(__dirname, '../zelk-tool/bench.cpp'), 'utf8');
const table = source.slice(source.indexOf('BENCH_LINES[] = {'), source.indexOf('};', source.indexOf('BENCH_LINES[] = {')));
const LINES = [...table.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
const INPUT = LINES.map((l) => 'position ' + l + '\ngo\n').join('');

function total(lines) {
  const infos = lines.map(figures).filter((f) => f && f.pv);
  if (infos.length !== LINES.length) throw new Error(infos.length + ' searches answered of ' + LINES.length);
  const nodes = infos.reduce((s, f) => s + f.nodes, 0);
  const ms = infos.reduce((s, f) => s + f.time, 0);
  return { nodes, nps: (nodes * 1000) / ms };
}

async function inNode() {
  const engine = await loadEngine();
  engine.uci(INPUT);
  return total(engine.lines());
}

async function inChromium(page) {
  return total(await page.evaluate((input, count) => new Promise((resolve) => {
    const worker = new Worker('engine-worker.js');
    const lines = [];
    let answered = 0;
    worker.onmessage = (event) => {
      lines.push(event.data);
      if (String(event.data).startsWith('bestmove') && ++answered === count) {
        worker.terminate();
        resolve(lines);
      }
    };
    worker.postMessage(input);
  }), INPUT, LINES.length));
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const runs = Number(process.argv[2] || 3);
  const server = await serve();
  const chromium = await launch();
  const browser = chromium.browser;
  const url = server.url;
  const page = await browser.newPage();
  await page.goto(url);
  const figuresOf = { native: [], node: [], chromium: [] };
  for (let run = 0; run < runs; run++) {
    const native = total(nativeReplies(INPUT));
    const node = await inNode();
    const chromium = await inChromium(page);
    for (const [name, r] of Object.entries({ native, node, chromium })) {
      if (r.nodes !== native.nodes) throw new Error(name + ' searched ' + r.nodes + ' nodes, native ' + native.nodes);
      figuresOf[name].push(r.nps);
    }
    console.log('run ' + (run + 1) + ': ' + native.nodes + ' nodes; nps native ' + Math.round(native.nps) +
                ', node ' + Math.round(node.nps) + ', chromium ' + Math.round(chromium.nps));
  }
  for (const name of ['native', 'node', 'chromium']) {
    const ratio = median(figuresOf[name].map((nps, run) => nps / figuresOf.native[run]));
    console.log(name.padEnd(9) + String(Math.round(median(figuresOf[name]))).padStart(10) + ' nps  ' +
                ratio.toFixed(2) + ' of native');
  }
  await chromium.stop();
  server.stop();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
