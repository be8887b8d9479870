// ZELK's search thread in the browser: post it UCI lines, receive its reply
// lines. Each "go" searches inside the message that holds it, so the lines
// posted meanwhile ("isready", "stop" among them) wait behind the search.
'use strict';
importScripts('zelk.js', 'zelk-api.js');

const waiting = [];
let engine = null;
let ended = false;

function answer(text) {
  if (ended) return;
  if (!ZelkApi.uci(engine, text)) {
    ended = true;
    close();
  }
}

createZelk({ print: (line) => postMessage(line), printErr: () => {} }).then((mod) => {
  engine = mod;
  while (waiting.length > 0) answer(waiting.shift());
});

onmessage = (event) => {
  const text = String(event.data);
  if (engine === null) waiting.push(text);
  else answer(text);
};
