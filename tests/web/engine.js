// Shared by the web tests: the WebAssembly engine loaded in node, the native
// zelk-uci run on the same input, and reply lines with their varying fields
// (nps, time) taken out.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// ZELK_SITE: the built site (build-web/site); ZELK_NATIVE: a native build folder.
const SITE = path.resolve(process.env.ZELK_SITE || path.join(__dirname, '../../build-web/site'));
const NATIVE = path.resolve(process.env.ZELK_NATIVE || path.join(__dirname, '../../build'));
const api = require(path.join(SITE, 'zelk-api.js'));

// Each instance adds its handlers to the process's.
process.setMaxListeners(100);

// A fresh engine instance; lines() returns and clears the replies so far.
async function loadEngine() {
  const createZelk = require(path.join(SITE, 'zelk.js'));
  let replies = [];
  // The module's own loader fetches by URL, which node cannot do for a file.
  const mod = await createZelk({
    wasmBinary: fs.readFileSync(path.join(SITE, 'zelk.wasm')),
    print: (line) => replies.push(line),
    printErr: () => {},
  });
  return {
    mod,
    uci: (text) => api.uci(mod, text),
    game: (line) => api.game(mod, line),
    lines() {
      const out = replies;
      replies = [];
      return out;
    },
  };
}

function nativeReplies(input) {
  const run = spawnSync(path.join(NATIVE, 'zelk-uci'), [], { input, encoding: 'latin1', maxBuffer: 1 << 26 });
  if (run.status !== 0) throw new Error('zelk-uci ended with status ' + run.status);
  return run.stdout.split('\n').slice(0, -1);
}

function tool(...args) {
  const run = spawnSync(path.join(NATIVE, 'zelk-tool'), args, { encoding: 'utf8', maxBuffer: 1 << 26 });
  if (run.status !== 0) throw new Error('zelk-tool ' + args.join(' ') + ': ' + run.stderr);
  return run.stdout;
}

// The replies that do not depend on the clock: the progress reports of a
// search (the root move taken up, the nodes so far) left out, and an info
// line's nps and time taken out.
function steady(lines) {
  return lines.filter((l) => !/^info (currmove|depth \d+ nodes )/.test(l)).map((l) => l.replace(/ nps \d+ time \d+/, ''));
}

// The figures of an info line: depth, score kind and value, nodes, time.
function figures(line) {
  const m = /^info depth (\d+) score (cp|mate) (-?\d+)(?: nodes (\d+) nps (\d+) time (\d+) pv (\S+).*)?$/.exec(line);
  if (!m) return null;
  return { depth: Number(m[1]), kind: m[2], value: Number(m[3]), nodes: m[4] ? Number(m[4]) : 0,
           time: m[6] ? Number(m[6]) : 0, pv: m[7] || null };
}

module.exports = { SITE, NATIVE, loadEngine, nativeReplies, tool, steady, figures };
