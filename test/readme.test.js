'use strict';

// The documentation a user reads first: every relative link in README.md,
// CONTRIBUTING.md and docs/ leads to a file (and heading) that exists, and
// every JavaScript example in README.md runs as written against this
// package, which the examples name as 'hostprobe' (a package may require
// itself by its own name from inside its directory).

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const root = path.resolve(__dirname, '..');
const pages = ['README.md', 'CONTRIBUTING.md',
  ...fs.readdirSync(path.join(root, 'docs')).filter((f) => f.endsWith('.md')).map((f) => path.join('docs', f))];

// GitHub's anchors: lower case, punctuation dropped, blanks as hyphens.
function anchors(markdown) {
  const seen = new Map();
  const out = new Set();
  for (const line of markdown.replace(/```[\s\S]*?```/g, '').split('\n')) {
    const m = /^#{1,6}\s+(.*)$/.exec(line);
    if (!m) continue;
    const base = m[1].trim().toLowerCase().replace(/`/g, '').replace(/[^\p{L}\p{N} _-]/gu, '').replace(/ /g, '-');
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    out.add(n === 0 ? base : `${base}-${n}`);
  }
  return out;
}

function links(markdown) {
  const text = markdown.replace(/```[\s\S]*?```/g, '').replace(/`[^`\n]*`/g, '');
  return [...text.matchAll(/\]\(([^)\s]+)\)/g)].map((m) => m[1]);
}

test('every relative link in the documentation resolves, anchors included', () => {
  const broken = [];
  for (const page of pages) {
    const text = fs.readFileSync(path.join(root, page), 'utf8');
    for (const link of links(text)) {
      if (/^[a-z][a-z0-9+.-]*:/i.test(link)) continue;  // http:, https:, mailto:
      const [file, anchor] = link.split('#');
      const target = file === '' ? path.join(root, page) : path.resolve(path.dirname(path.join(root, page)), file);
      if (!fs.existsSync(target)) {
        broken.push(`${page}: ${link} (no such file)`);
        continue;
      }
      if (anchor !== undefined && target.endsWith('.md') && !anchors(fs.readFileSync(target, 'utf8')).has(anchor)) {
        broken.push(`${page}: ${link} (no such heading)`);
      }
    }
  }
  assert.deepStrictEqual(broken, []);
});

const examples = [...fs.readFileSync(path.join(root, 'README.md'), 'utf8').matchAll(/```js\n([\s\S]*?)```/g)].map((m) => m[1]);

// Runs one example as a script of this package. One that serves is stopped
// with SIGTERM once it has said where it listens, and must then end by
// itself; any other must end by itself. Either way with status 0 and
// nothing on stderr.
function run(code, index) {
  const dir = path.join(root, 'build', 'readme-examples');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `example-${index}.js`);
  fs.writeFileSync(file, code);
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [file], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    const serves = /\bserve\(/.test(code);
    child.stdout.on('data', (chunk) => {
      const first = stdout === '';
      stdout += chunk;
      if (serves && first) child.kill('SIGTERM');
    });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    child.on('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
  });
}

examples.forEach((code, index) => {
  const title = code.split('\n').find((line) => /require\(/.test(line)) ?? code.split('\n')[0];
  test(`README example ${index + 1} runs: ${title.trim()}`, { timeout: 120_000 }, async () => {
    const result = await run(code, index + 1);
    assert.strictEqual(result.stderr, '', result.stderr);
    assert.strictEqual(result.signal, null);
    assert.strictEqual(result.status, 0, result.stdout);
    assert.notStrictEqual(result.stdout, '', 'the example printed nothing');
  });
});
