// The page: a game against ZELK or an analysis of the board's position.
// The rules (legal moves, SAN, check and mate) come from a ZELK module on
// the page itself; the searches run in engine-worker.js, spoken to in UCI.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const ENGINE_NAME = 'ZELK 0.3a QO';

  // ---------------------------------------------------------------- state

  const state = {
    start: 'startpos',    // "startpos" or a FEN text
    moves: [],            // the game's moves in coordinate notation
    fens: [],             // the FEN after each prefix of the game: fens[0] the start
    replies: [],          // replies[ply]: the engine's figures for the move of that ply
    user: 'w',            // the side the user plays
    analyse: false,       // analysis mode: the user moves both sides, ZELK only advises
    flipped: false,
    selected: null,
    promotion: null,      // the moves a pending promotion chooses among
    game: null,           // the rules' description of the position on the board
  };

  let rules = null;       // the page's own module, for the rules
  const worker = new Worker('engine-worker.js');
  const requests = [];    // one entry per "go" posted, answered in order
  let thinking = null;    // the request whose bestmove plays the engine's move
  let advice = null;      // the analysis request whose answer is shown

  // ---------------------------------------------------------------- the game

  function positionLine(moves) {
    const base = state.start === 'startpos' ? 'startpos' : 'fen ' + state.start;
    return moves.length > 0 ? base + ' moves ' + moves.join(' ') : base;
  }

  function sideToMove() {
    return state.game.fen.split(' ')[1];
  }

  // Why the game is over, or null.
  function gameOver() {
    const g = state.game;
    if (g.moves.length === 0) return g.mate ? (sideToMove() === 'w' ? 'Black' : 'White') + ' wins by checkmate' : 'Draw by stalemate';
    const fields = g.fen.split(' ');
    if (Number(fields[4]) >= 100) return 'Draw by the fifty-move rule';
    const key = fields.slice(0, 4).join(' ');
    if (state.fens.filter((f) => f.split(' ').slice(0, 4).join(' ') === key).length >= 3) return 'Draw by threefold repetition';
    const rest = fields[0].replace(/[^a-zA-Z]/g, '').replace(/[kK]/g, '');
    if (rest === '' || rest === 'n' || rest === 'N' || rest === 'b' || rest === 'B') return 'Draw: neither side can mate';
    return null;
  }

  function result() {
    const over = gameOver();
    if (over === null) return '*';
    if (over.startsWith('White')) return '1-0';
    if (over.startsWith('Black')) return '0-1';
    return '1/2-1/2';
  }

  // Sets the board to the game so far; false (and nothing changed) when the
  // rules refuse it.
  function load(start, moves) {
    const saved = state.start;
    state.start = start;
    const g = ZelkApi.game(rules, positionLine(moves));
    if (g.error) {
      state.start = saved;
      return g.error;
    }
    state.moves = moves;
    state.game = g;
    state.selected = null;
    state.promotion = null;
    state.fens = state.fens.slice(0, moves.length);
    state.fens[moves.length] = g.fen;
    if (moves.length === 0) state.fens = [g.fen];
    state.replies.length = moves.length;
    return null;
  }

  function play(move) {
    const error = load(state.start, state.moves.concat([move]));
    if (error) setStatus('Not played: ' + error);
  }

  // ---------------------------------------------------------------- the engine

  function score(info, whiteToMove) {
    // UCI gives the score for the side to move; the page shows White's view.
    if (!info || info.kind === undefined) return null;
    const sign = whiteToMove ? 1 : -1;
    return { kind: info.kind, value: sign * info.value };
  }

  function scoreText(s) {
    if (!s) return '';
    if (s.kind === 'mate') return (s.value > 0 ? '#' : '#-') + Math.abs(s.value);
    return (s.value > 0 ? '+' : s.value < 0 ? '\u2212' : '') + (Math.abs(s.value) / 100).toFixed(2);
  }

  function parseInfo(line) {
    const words = line.split(' ');
    const info = {};
    for (let i = 1; i < words.length; i++) {
      const w = words[i];
      if (w === 'depth' || w === 'nodes' || w === 'time') info[w] = Number(words[++i]);
      else if (w === 'score') {
        info.kind = words[++i];
        info.value = Number(words[++i]);
      }
    }
    return info;
  }

  worker.onmessage = (event) => {
    const line = String(event.data);
    if (line === 'readyok') {
      setStatus('Ready');
      return;
    }
    const request = requests[0];
    if (!request) return;
    // A search's progress (nodes so far) comes once a second; its result
    // is the info line with a score.
    if (line.startsWith('info depth') && line.includes(' score ')) request.info = parseInfo(line);
    else if (line.startsWith('info depth') && !request.cancelled) showProgress(parseInfo(line));
    else if (line.startsWith('bestmove ')) {
      requests.shift();
      if (!request.cancelled) request.done(line.split(' ')[1], request.info || {});
    }
  };

  function showProgress(info) {
    if (info.nodes !== undefined) $('engine-detail').textContent = 'searching: ' + info.nodes.toLocaleString('en') + ' nodes';
  }

  function search(moves, done) {
    const request = { done, info: null, cancelled: false, moves: moves.slice() };
    requests.push(request);
    worker.postMessage('position ' + positionLine(moves) + '\ngo');
    return request;
  }

  function cancelSearches() {
    // A search cannot be cut short: its answer is dropped when it comes.
    for (const r of requests) r.cancelled = true;
    thinking = null;
    advice = null;
  }

  function engineMove() {
    if (state.analyse || gameOver() !== null || sideToMove() === state.user) return;
    const whiteToMove = sideToMove() === 'w';
    const ply = state.moves.length;
    setStatus('ZELK is thinking\u2026');
    thinking = search(state.moves, (move, info) => {
      thinking = null;
      const figures = Object.assign({ move, score: score(info, whiteToMove) }, info);
      play(move);
      state.replies[ply] = figures;
      showEngine(figures, 'played');
      render();
    });
    render();
  }

  function analyse() {
    if (!state.analyse) return;
    if (gameOver() !== null) {
      advice = null;
      $('engine-move').textContent = gameOver();
      $('engine-score').textContent = '';
      $('engine-detail').textContent = '';
      return;
    }
    const whiteToMove = sideToMove() === 'w';
    const ply = state.moves.length;
    const san = new Map(state.game.moves);
    $('engine-detail').textContent = 'analysing\u2026';
    advice = search(state.moves, (move, info) => {
      advice = null;
      const figures = Object.assign({ move, san: san.get(move) || move, score: score(info, whiteToMove) }, info);
      state.replies[ply] = Object.assign({ advice: true }, figures);
      showEngine(figures, 'advises');
      render();
    });
  }

  function showEngine(f, verb) {
    $('engine-move').textContent = 'ZELK ' + verb + ' ' + (f.san || sanOfReply(f));
    const s = $('engine-score');
    s.textContent = scoreText(f.score);
    s.dataset.kind = f.score ? f.score.kind : '';
    s.dataset.value = f.score ? String(f.score.value) : '';
    $('engine-detail').textContent = f.depth !== undefined
      ? 'depth ' + f.depth + ', ' + f.nodes.toLocaleString('en') + ' nodes, ' + (f.time / 1000).toFixed(2) + ' s'
      : '';
  }

  function sanOfReply(f) {
    const ply = state.replies.indexOf(f);
    return ply >= 0 ? state.game.played[ply] : f.move;
  }

  // ---------------------------------------------------------------- drawing

  function setStatus(text) {
    $('status').textContent = text;
  }

  function kingInCheck() {
    if (!state.game.check) return null;
    const king = sideToMove() === 'w' ? 'K' : 'k';
    const pieces = ZelkBoard.placement(state.game.fen);
    return Object.keys(pieces).find((sq) => pieces[sq] === king) || null;
  }

  function render() {
    const g = state.game;
    const targets = state.selected ? g.moves.filter((m) => m[0].startsWith(state.selected)).map((m) => m[0].slice(2, 4)) : [];
    const last = state.moves.length > 0 ? state.moves[state.moves.length - 1] : null;
    ZelkBoard.draw($('board'), {
      fen: g.fen, flipped: state.flipped, selected: state.selected, targets,
      last: last ? [last.slice(0, 2), last.slice(2, 4)] : null, check: kingInCheck(),
    });
    $('promotion').hidden = state.promotion === null;
    renderMoves();
    renderGraph();
    $('pgn').value = pgn();
    const over = gameOver();
    document.body.dataset.thinking = thinking ? 'yes' : 'no';
    if (over) setStatus(over);
    else if (!thinking && rules) setStatus(state.analyse ? 'Analysis: ' + (sideToMove() === 'w' ? 'White' : 'Black') + ' to move'
                                                        : 'Your move');
  }

  function renderMoves() {
    const list = $('moves');
    list.textContent = '';
    const fullmove = Number(state.fens[0].split(' ')[5]) || 1;
    const blackFirst = state.fens[0].split(' ')[1] === 'b';
    state.game.played.forEach((san, ply) => {
      const index = ply + (blackFirst ? 1 : 0);
      const number = fullmove + Math.floor(index / 2);
      const row = document.createElement('li');
      row.dataset.ply = String(ply);
      const label = document.createElement('span');
      label.className = 'san';
      label.textContent = number + (index % 2 === 0 ? '. ' : '\u2026 ') + san;
      row.appendChild(label);
      const f = state.replies[ply];
      if (f && !f.advice) {
        const figures = document.createElement('span');
        figures.className = 'figures';
        figures.textContent = scoreText(f.score) + '  d' + f.depth + '  ' + f.nodes.toLocaleString('en') + ' nodes  ' +
                              (f.time / 1000).toFixed(2) + ' s';
        row.appendChild(figures);
      }
      list.appendChild(row);
    });
    list.scrollTop = list.scrollHeight;
  }

  function renderGraph() {
    const svg = $('graph');
    const plies = Math.max(state.moves.length, 10);
    const points = [];
    state.replies.forEach((f, ply) => {
      if (!f || !f.score) return;
      const cp = f.score.kind === 'mate' ? (f.score.value > 0 ? 1000 : -1000) : Math.max(-1000, Math.min(1000, f.score.value));
      points.push([(ply / plies) * 100, 20 - cp / 50]);
    });
    const line = points.map((p) => p[0].toFixed(2) + ',' + p[1].toFixed(2)).join(' ');
    // White's advantage upwards, cut at ten pawns (and mates); a dot for
    // each scored position, the line joining them.
    svg.innerHTML = '<rect x="0" y="0" width="100" height="20" class="graph-white"/>' +
                    '<rect x="0" y="20" width="100" height="20" class="graph-black"/>' +
                    (points.length > 1 ? '<polyline points="' + line + '" class="graph-line"/>' : '') +
                    // The graph is stretched to its box: a dot's radii make it round there.
                    points.map((p) => '<ellipse cx="' + p[0].toFixed(2) + '" cy="' + p[1].toFixed(2) +
                                      '" rx="0.6" ry="1.7" class="graph-dot"/>').join('');
  }

  function pgn() {
    const first = state.fens[0].split(' ');
    const zelk = ENGINE_NAME;
    const you = state.analyse ? '?' : 'You';
    const date = new Date().toISOString().slice(0, 10).replace(/-/g, '.');
    const tags = [['Event', state.analyse ? 'Analysis' : 'Casual game'], ['Site', 'ZELK in the browser'], ['Date', date],
                  ['Round', '-'], ['White', state.user === 'w' ? you : zelk], ['Black', state.user === 'b' ? you : zelk],
                  ['Result', result()]];
    if (state.start !== 'startpos') tags.push(['SetUp', '1'], ['FEN', state.fens[0]]);
    let text = tags.map(([k, v]) => '[' + k + ' "' + v.replace(/["\\]/g, '') + '"]').join('\n') + '\n\n';
    const words = [];
    let number = Number(first[5]) || 1;
    let white = first[1] !== 'b';
    state.game.played.forEach((san, ply) => {
      if (white) words.push(number + '.');
      else if (ply === 0) words.push(number + '...');
      words.push(san);
      if (!white) number++;
      white = !white;
    });
    words.push(result());
    let line = '';
    for (const w of words) {
      if (line.length + w.length + 1 > 79) {
        text += line + '\n';
        line = w;
      } else line = line ? line + ' ' + w : w;
    }
    return text + line + '\n';
  }

  // ---------------------------------------------------------------- input

  function userMayMove() {
    if (!rules || state.promotion || gameOver() !== null) return false;
    return state.analyse || (!thinking && sideToMove() === state.user);
  }

  function afterUserMove() {
    render();
    if (state.analyse) analyse();
    else engineMove();
  }

  function clickSquare(square) {
    if (!userMayMove()) return;
    const g = state.game;
    if (state.selected) {
      const choices = g.moves.filter((m) => m[0].slice(0, 4) === state.selected + square).map((m) => m[0]);
      if (choices.length === 1) {
        play(choices[0]);
        afterUserMove();
        return;
      }
      if (choices.length > 1) {
        state.promotion = choices;
        render();
        return;
      }
    }
    const own = g.moves.some((m) => m[0].startsWith(square));
    state.selected = own && state.selected !== square ? square : null;
    render();
  }

  $('board').addEventListener('click', (event) => {
    const g = event.target.closest('[data-square]');
    if (g) clickSquare(g.dataset.square);
  });

  $('promotion').addEventListener('click', (event) => {
    const button = event.target.closest('[data-promote]');
    if (!button || !state.promotion) return;
    const move = state.promotion.find((m) => m[4] === button.dataset.promote);
    state.promotion = null;
    if (move) {
      play(move);
      afterUserMove();
    } else render();
  });

  function newGame(start, user) {
    cancelSearches();
    const error = load(start, []);
    if (error) return error;
    state.user = user || sideToMove();
    state.flipped = state.user === 'b';
    state.replies = [];
    $('engine-move').textContent = '';
    $('engine-score').textContent = '';
    $('engine-detail').textContent = '';
    render();
    if (state.analyse) analyse();
    else engineMove();
    return null;
  }

  $('new-white').addEventListener('click', () => newGame('startpos', 'w'));
  $('new-black').addEventListener('click', () => newGame('startpos', 'b'));
  $('flip').addEventListener('click', () => {
    state.flipped = !state.flipped;
    render();
  });
  $('takeback').addEventListener('click', () => {
    if (!rules || state.moves.length === 0) return;
    // In a game with the user to move, their last move goes with the reply
    // to it; while ZELK thinks (or after a last move of the user's), that move.
    let count = state.analyse || thinking || sideToMove() !== state.user ? 1 : 2;
    count = Math.min(count, state.moves.length);
    cancelSearches();
    load(state.start, state.moves.slice(0, state.moves.length - count));
    render();
    if (state.analyse) analyse();
    else engineMove();
  });
  $('analyse-mode').addEventListener('change', (event) => {
    state.analyse = event.target.checked;
    cancelSearches();
    if (!state.analyse) state.user = sideToMove();
    render();
    if (state.analyse) analyse();
  });
  $('setup').addEventListener('submit', (event) => {
    event.preventDefault();
    const fen = $('fen').value.trim().replace(/\s+/g, ' ');
    if (fen === '') return;
    // The FEN alone: the game's moves are the page's to add.
    if (/(^| )moves( |$)/.test(fen)) {
      setStatus('That FEN was not accepted: a FEN holds no moves');
      return;
    }
    const error = newGame(fen, null);
    if (error) setStatus('That FEN was not accepted: ' + error);
  });
  $('copy-pgn').addEventListener('click', () => {
    const text = pgn();
    if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
    $('pgn').select();
  });

  // For the browser tests: what the page holds, read-only.
  window.zelkPage = {
    line: () => positionLine(state.moves),
    moves: () => state.moves.slice(),
    legal: () => state.game.moves.map((m) => m[0]),
    replies: () => state.replies.map((f) => f && { move: f.move, score: f.score, depth: f.depth, nodes: f.nodes }),
    thinking: () => thinking !== null || advice !== null,
    ready: () => rules !== null,
  };

  createZelk({ print: () => {}, printErr: () => {} }).then((mod) => {
    rules = mod;
    load('startpos', []);
    render();
    worker.postMessage('uci\nisready');
  }, () => setStatus('The engine could not be loaded'));
})();
