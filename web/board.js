// The page's board: an SVG of the 64 squares and the pieces of a FEN
// placement, drawn anew on every change. Each square carries its name in
// data-square, which the clicks (and the browser tests) go by.
(function (root) {
  'use strict';

  const NS = 'http://www.w3.org/2000/svg';
  // One glyph shape for both sides, filled white or black; U+FE0E asks for
  // the text form where a system would draw the pawn as an emoji.
  const GLYPHS = { k: '\u265A', q: '\u265B', r: '\u265C', b: '\u265D', n: '\u265E', p: '\u265F' };
  const FILES = 'abcdefgh';

  // The pieces of a FEN's placement field by square name ("e1": "K").
  function placement(fen) {
    const pieces = {};
    const ranks = fen.split(' ')[0].split('/');
    for (let r = 0; r < 8 && r < ranks.length; r++) {
      let file = 0;
      for (const c of ranks[r]) {
        if (c >= '1' && c <= '8') file += Number(c);
        else if (file < 8) pieces[FILES[file++] + (8 - r)] = c;
      }
    }
    return pieces;
  }

  function element(name, attributes, text) {
    const e = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, String(v));
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // view: fen, flipped, selected (a square or null), targets (squares),
  // last ([from, to] or null), check (the square of a king in check or null).
  function draw(svg, view) {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    svg.setAttribute('viewBox', '0 0 8 8');
    const pieces = placement(view.fen);
    for (let file = 0; file < 8; file++) {
      for (let rank = 0; rank < 8; rank++) {
        const name = FILES[file] + (rank + 1);
        const x = view.flipped ? 7 - file : file;
        const y = view.flipped ? rank : 7 - rank;
        const g = element('g', { 'data-square': name, class: 'square' });
        let shade = (file + rank) % 2 === 0 ? 'dark' : 'light';
        if (view.last && view.last.includes(name)) shade += ' last';
        if (view.selected === name) shade += ' selected';
        if (view.check === name) shade += ' check';
        g.appendChild(element('rect', { x, y, width: 1, height: 1, class: shade }));
        if ((view.flipped ? rank === 7 : rank === 0)) {
          g.appendChild(element('text', { x: x + 0.95, y: y + 0.95, class: 'coord', 'text-anchor': 'end' }, FILES[file]));
        }
        if ((view.flipped ? file === 7 : file === 0)) {
          g.appendChild(element('text', { x: x + 0.05, y: y + 0.25, class: 'coord' }, String(rank + 1)));
        }
        const piece = pieces[name];
        if (piece) {
          const white = piece === piece.toUpperCase();
          g.appendChild(element('text', { x: x + 0.5, y: y + 0.8, class: white ? 'piece white' : 'piece black',
                                          'text-anchor': 'middle', 'data-piece': piece },
                                GLYPHS[piece.toLowerCase()] + '\uFE0E'));
        }
        if (view.targets.includes(name)) {
          g.appendChild(element('circle', { cx: x + 0.5, cy: y + 0.5, r: piece ? 0.45 : 0.15,
                                            class: piece ? 'target capture' : 'target' }));
        }
        svg.appendChild(g);
      }
    }
  }

  root.ZelkBoard = { draw, placement };
})(this);
