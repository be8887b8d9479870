// Shared by the browser test and the speed script: the site served by
// python's static file server on a free loopback port, and Debian's
// Chromium, headless, on a fresh profile with the network closed.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { SITE } = require('./engine.js');

// Resolves to { url, stop() }.
function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', SITE],
                         { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const m = /port (\d+)/.exec(text);
      if (m) resolve({ url: 'http://127.0.0.1:' + m[1] + '/', stop: () => server.kill() });
    });
    server.on('exit', (code) => reject(new Error('the file server ended with status ' + code)));
  });
}

// Resolves to { browser, stop() }; CHROMIUM names another Chromium binary.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zelk-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--user-data-dir=' + profile];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
  return {
    browser,
    async stop() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { serve, launch };
