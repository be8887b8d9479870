// The WebAssembly engine under node against the native build: the same
// searches to the node, zelk-uci's replies to the same dialogues, and the
// rules the page takes from it (legal moves, SAN, check and mate).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadEngine, nativeReplies, tool, steady, figures } = require('./engine.js');

const DATA = path.join(__dirname, '../data');
const dataLines = (name) => fs.readFileSync(path.join(DATA, name), 'utf8').split('\n')
  .filter((l) => l !== '' && !l.startsWith('#'));

test('searches equal the native build\'s: move, score and nodes', async () => {
  for (const position of dataLines('search_positions.txt')) {
    const engine = await loadEngine();
    const input = 'isready\nposition ' + position + '\ngo wtime 1000 btime 1000\n';
    engine.uci(input);
    const got = engine.lines();
    assert.deepEqual(steady(got), steady(nativeReplies(input)), position);
    assert.ok(figures(got.find((l) => l.startsWith('info depth') && l.includes(' score '))).nodes > 0, position);
  }
});

test('dialogues are answered as zelk-uci answers them', async () => {
  // None waits on a search from another command: those differ by design
  // (see the next test).
  const dialogues = [
    'uci\nucinewgame\nisready\n',
    'isready\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\nposition startpos moves e2e4 e7e5 e1e3 g1f3\ngo\n',
    'position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 mvoes e2e4\n',
    'position startpos moves e2e4\r\ngo depth 3 movetime 10\r\ngo nodes 5\n',
    'setoption name Hash value 16\nsetoption name Ponder\ndebug on\nfoo bar\n\n',
    'position startpos moves e2e4 e7e5\ngo ponder\nponderhit\n',
    'position startpos moves e2e4 e7e5\ngo infinite\nstop\n',
    'position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo\nposition fen 7k/8/6K1/8/8/8/8/6Q1 w - - 0 1\ngo\n',
    'position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo\n',
    'position ' + 'x'.repeat(300) + '\nposition fen ' + 'y '.repeat(200) + '\n',
    'go\0 infinite\nposition startpos moves e7e8\0q\n',
    'x'.repeat((1 << 20) + 1) + '\nisready\n',
  ];
  for (const input of dialogues) {
    const engine = await loadEngine();
    engine.uci(input);
    assert.deepEqual(steady(engine.lines()), steady(nativeReplies(input)), JSON.stringify(input.slice(0, 80)));
  }
});

test('isready and stop wait behind a running search, and quit ends the engine', async () => {
  const engine = await loadEngine();
  engine.uci('position startpos moves e2e4 e7e5\ngo infinite\nisready\nstop\nisready\n');
  assert.deepEqual(steady(engine.lines()).map((l) => l.split(' ')[0]), ['info', 'readyok', 'bestmove', 'readyok']);
  // Lines posted one at a time behave as one text of them.
  engine.uci('position startpos\n');
  engine.uci('go ponder');
  engine.uci('ponderhit');
  assert.deepEqual(steady(engine.lines()).map((l) => l.split(' ')[0]), ['info', 'bestmove']);
  assert.equal(engine.uci('quit\nisready\n'), false);
  assert.equal(engine.uci('uci\n'), false);
  assert.deepEqual(engine.lines(), []);
});

test('legal moves, check and mate as the native generator lists them', async () => {
  const engine = await loadEngine();
  const fens = fs.readFileSync(path.join(DATA, 'perft.epd'), 'utf8').split('\n')
    .filter((l) => l !== '' && !l.startsWith('#')).map((l) => l.split(' ;')[0]);
  assert.ok(fens.length >= 100);
  for (const fen of fens) {
    const g = engine.game('fen ' + fen);
    assert.equal(g.error, undefined, fen);
    const want = tool('moves', fen).trim().split('\n').map((l) => l.split(' ')[0]);
    const flags = ' mate ' + (g.mate ? 1 : 0) + ' check ' + (g.check ? 1 : 0);
    assert.deepEqual(g.moves.map((m) => m[0]), want.slice(1), fen);
    assert.equal(tool('moves', fen).split('\n')[0], 'count ' + g.moves.length + flags, fen);
    // Every move's SAN is told apart from the others.
    assert.equal(new Set(g.moves.map((m) => m[1])).size, g.moves.length, fen);
  }
});

test('a game in SAN and the FEN it reaches', async () => {
  const engine = await loadEngine();
  const cases = [
    ['startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 e1g1',
     ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6', 'O-O'], 'r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 1 4'],
    ['fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8q', ['b8=Q+'], '1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1'],
    ['fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 60 moves f7g7', ['Qg7#'], '7k/6Q1/6K1/8/8/8/8/8 b - - 1 60'],
    ['fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8', ['O-O-O', 'O-O'], 'r4rk1/8/8/8/8/8/8/2KR3R w - - 2 2'],
  ];
  for (const [line, played, fen] of cases) {
    const g = engine.game(line);
    assert.equal(g.error, undefined, line);
    assert.deepEqual(g.played, played, line);
    assert.equal(g.fen, fen, line);
  }
  const mate = engine.game('fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1 moves f7g7');
  assert.deepEqual([mate.check, mate.mate, mate.moves.length], [true, true, 0]);
  const bad = engine.game('fen 9/8/8/8/8/8/8/8 w - - 0 1');
  assert.equal(bad.error, 'bad FEN');
  const illegal = engine.game('startpos moves e2e4 e2e4 d7d5');
  assert.equal(illegal.error, 'move 2 is not legal');
  assert.deepEqual(illegal.played, ['e4']);
  const shuffle = Array(501).fill('g1f3 g8f6 f3g1 f6g8').join(' ');
  const long = engine.game('startpos moves ' + shuffle);
  assert.equal(long.error, 'a game of more than 2000 plies');
  assert.equal(long.played.length, 2000);
  assert.equal(engine.game('middle').error, 'expected startpos or fen');
  assert.equal(engine.game('startpos e2e4').error, 'expected moves');
});

test('the rules calls leave the engine\'s game alone', async () => {
  const engine = await loadEngine();
  // Before the first isready, and between a position line and its go.
  engine.game('fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1');
  engine.uci('go\n');
  engine.uci('position startpos moves e2e4\n');
  engine.game('fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 moves b4b1');
  engine.uci('go\n');
  const want = nativeReplies('go\nposition startpos moves e2e4\ngo\n');
  assert.deepEqual(steady(engine.lines()), steady(want));
});
