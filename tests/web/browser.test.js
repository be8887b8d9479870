// The page in headless Chromium, served by python's static file server as a
// user would serve it: a game played by clicking squares, every reply of
// ZELK's equal to the native engine's for the same game, a promotion chosen
// in a set-up position, an analysis of a FEN, and the page on a phone's
// screen. ZELK_SCREENSHOT names the screenshot of the game (the phone's
// goes beside it, NAME-phone.png).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const path = require('node:path');
const { nativeReplies, figures } = require('./engine.js');
const { serve, launch } = require('./browser.js');

const SCREENSHOT = process.env.ZELK_SCREENSHOT || path.join(os.tmpdir(), 'zelk-page.png');

// The native engine's figures for each reply: the same position lines, each
// followed by "go", in one session.
function nativeFigures(lines) {
  const input = lines.map((l) => 'position ' + l + '\ngo\n').join('');
  const replies = nativeReplies(input).filter((l) => l.startsWith('info depth') && l.includes(' score '));
  assert.equal(replies.length, lines.length);
  return replies.map(figures);
}

// A UCI score (for the side to move) as the page shows it, from White's side.
function shown(f, whiteToMove) {
  const value = whiteToMove ? f.value : -f.value;
  if (f.kind === 'mate') return (value > 0 ? '#' : '#-') + Math.abs(value);
  return (value > 0 ? '+' : value < 0 ? '\u2212' : '') + (Math.abs(value) / 100).toFixed(2);
}

test('the page plays, promotes and analyses as the native engine does', async (t) => {
  const server = await serve();
  const chromium = await launch();
  t.after(async () => {
    await chromium.stop();
    server.stop();
  });
  const url = server.url;
  const browser = chromium.browser;
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.setViewport({ width: 1100, height: 820 });
  await page.goto(url);
  await page.waitForFunction(() => window.zelkPage && window.zelkPage.ready() &&
                             document.getElementById('status').textContent !== 'Loading the engine\u2026');

  const clickMove = async (move) => {
    await page.click(`[data-square="${move.slice(0, 2)}"]`);
    await page.click(`[data-square="${move.slice(2, 4)}"]`);
  };
  const waitForReply = (plies) => page.waitForFunction(
    (n) => window.zelkPage.moves().length === n && !window.zelkPage.thinking(), { timeout: 120000 }, plies);

  // A game as White: the first of these moves that is legal each turn.
  const wishes = ['e2e4', 'g1f3', 'f1c4', 'b1c3', 'd2d3', 'e1g1', 'c1e3', 'h2h3'];
  for (let reply = 1; reply <= 4; reply++) {
    const legal = await page.evaluate(() => window.zelkPage.legal());
    const move = wishes.find((m) => legal.includes(m)) || legal[0];
    await clickMove(move);
    await waitForReply(reply * 2);
  }
  const moves = await page.evaluate(() => window.zelkPage.moves());
  const replies = await page.evaluate(() => window.zelkPage.replies());
  const lines = [];
  for (let ply = 1; ply < moves.length; ply += 2) lines.push('startpos moves ' + moves.slice(0, ply).join(' '));
  const want = nativeFigures(lines);
  want.forEach((f, k) => {
    const got = replies[2 * k + 1];
    assert.equal(got.move, moves[2 * k + 1]);
    assert.equal(got.move, f.pv, lines[k]);
    assert.deepEqual([got.depth, got.nodes, got.score.kind, got.score.value], [f.depth, f.nodes, f.kind, -f.value], lines[k]);
  });
  // The move list shows each reply's figures, the graph a dot for each.
  const rows = await page.$$eval('#moves li', (items) => items.map((li) => li.textContent));
  assert.equal(rows.length, 8);
  assert.match(rows[1], /d7 .* nodes/);
  assert.equal(await page.$$eval('#graph ellipse', (dots) => dots.length), 4);
  await page.screenshot({ path: SCREENSHOT });

  // Take back: the user's last move goes with ZELK's reply to it.
  await page.click('#takeback');
  assert.deepEqual(await page.evaluate(() => window.zelkPage.moves()), moves.slice(0, 6));
  // A new game as Black: ZELK opens, on a board turned round.
  await page.click('#new-black');
  await waitForReply(1);
  const opening = await page.evaluate(() => window.zelkPage.replies()[0]);
  const [first] = nativeFigures(['startpos']);
  assert.deepEqual([opening.move, opening.nodes], [first.pv, first.nodes]);
  const top = (square) => page.$eval(`[data-square="${square}"]`, (g) => g.getBoundingClientRect().top);
  assert.ok((await top('a1')) < (await top('a8')));

  // A set-up position: the pawn promotes to a queen through the chooser. A
  // FEN text that would smuggle moves (or a second command) in is refused.
  const fen = '4k3/1P6/8/8/8/8/8/4K3 w - - 0 1';
  await page.$eval('#fen', (input, text) => { input.value = text; }, fen + ' moves b7b8q');
  await page.click('#setup-button');
  assert.match(await page.$eval('#status', (e) => e.textContent), /not accepted/);
  assert.deepEqual(await page.evaluate(() => window.zelkPage.moves()), [first.pv]);
  await page.$eval('#fen', (input, text) => { input.value = text; }, fen);
  await page.click('#setup-button');
  await clickMove('b7b8');
  await page.waitForSelector('#promotion:not([hidden])');
  await page.click('[data-promote="q"]');
  await waitForReply(2);
  const promoted = await page.evaluate(() => [window.zelkPage.moves(), window.zelkPage.replies()[1]]);
  assert.equal(promoted[0][0], 'b7b8q');
  const [native] = nativeFigures(['fen ' + fen + ' moves b7b8q']);
  assert.deepEqual([promoted[1].move, promoted[1].nodes], [native.pv, native.nodes]);
  const pgn = await page.$eval('#pgn', (area) => area.value);
  assert.match(pgn, /\[FEN "4k3\/1P6\/8\/8\/8\/8\/8\/4K3 w - - 0 1"\]/);
  assert.match(pgn, /1\. b8=Q\+ K/);

  // Analysis of a FEN: ZELK's move and score for the position, not played.
  await page.click('#analyse-mode');
  const busy = 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1';
  await page.$eval('#fen', (input, text) => { input.value = text; }, busy);
  await page.click('#setup-button');
  await page.waitForFunction(() => !window.zelkPage.thinking() && document.getElementById('engine-score').textContent !== '',
                             { timeout: 120000 });
  const [analysed] = nativeFigures(['fen ' + busy]);
  assert.equal(await page.$eval('#engine-score', (e) => e.textContent), shown(analysed, true));
  assert.match(await page.$eval('#engine-move', (e) => e.textContent), /^ZELK advises /);
  assert.match(await page.$eval('#engine-detail', (e) => e.textContent), new RegExp(analysed.nodes.toLocaleString('en')));
  assert.deepEqual(await page.evaluate(() => window.zelkPage.moves()), []);

  // A phone's screen: nothing wider than the screen, the board fully in view.
  await page.setViewport({ width: 375, height: 740 });
  const fit = await page.evaluate(() => {
    const board = document.getElementById('board').getBoundingClientRect();
    return { overflow: document.documentElement.scrollWidth - window.innerWidth, right: board.right, width: board.width };
  });
  assert.ok(fit.overflow <= 0, 'the page is ' + fit.overflow + ' px wider than the screen');
  assert.ok(fit.right <= 375 && fit.width >= 300, JSON.stringify(fit));
  await page.screenshot({ path: SCREENSHOT.replace(/\.png$/, '-phone.png') });
  assert.deepEqual(problems, []);
});

// A whole game to its end: from a set-up position the user (White, a lone
// king) plays its first legal move each turn, by clicks, until ZELK mates;
// every reply equals the native engine's for the same game, and the page
// ends the game with the result.
test('a whole game against ZELK ends in its mate, every reply the native one', async (t) => {
  const server = await serve();
  const chromium = await launch();
  t.after(async () => {
    await chromium.stop();
    server.stop();
  });
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.setViewport({ width: 1100, height: 820 });
  await page.goto(server.url);
  await page.waitForFunction(() => window.zelkPage && window.zelkPage.ready() &&
                             document.getElementById('status').textContent !== 'Loading the engine\u2026');

  const fen = '3qk3/8/8/8/8/8/8/4K3 w - - 0 1';
  await page.$eval('#fen', (input, text) => { input.value = text; }, fen);
  await page.click('#setup-button');
  const MAX_PLIES = 40;
  let plies = 0;
  for (;;) {
    const legal = await page.evaluate(() => window.zelkPage.legal());
    if (legal.length === 0) break;
    assert.ok(plies < MAX_PLIES, 'no end after ' + MAX_PLIES + ' plies');
    await page.click(`[data-square="${legal[0].slice(0, 2)}"]`);
    await page.click(`[data-square="${legal[0].slice(2, 4)}"]`);
    plies += 2;
    await page.waitForFunction((n) => window.zelkPage.moves().length === n && !window.zelkPage.thinking(),
                               { timeout: 120000 }, plies);
  }
  const moves = await page.evaluate(() => window.zelkPage.moves());
  const replies = await page.evaluate(() => window.zelkPage.replies());
  assert.ok(moves.length >= 8, 'a game of ' + moves.length + ' plies');
  const lines = [];
  for (let ply = 1; ply < moves.length; ply += 2) lines.push('fen ' + fen + ' moves ' + moves.slice(0, ply).join(' '));
  nativeFigures(lines).forEach((f, k) => {
    assert.equal(moves[2 * k + 1], f.pv, lines[k]);
    assert.deepEqual([replies[2 * k + 1].nodes, replies[2 * k + 1].score.value], [f.nodes, -f.value], lines[k]);
  });
  assert.match(await page.$eval('#status', (e) => e.textContent), /Black wins by checkmate/);
  assert.match(await page.$eval('#pgn', (area) => area.value), /\[Result "0-1"\]/);
  assert.deepEqual(problems, []);
});
