'use strict';

// The pack step's edit of package.json: `prepare` out for the tarball, back
// after, into package.json as it is then, so that nothing changed in between
// is lost; where it cannot go back, nothing is written and the record stays.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { stripForPack, restoreAfterPack, ManifestError } = require('../scripts/manifest.js');

const original = `${JSON.stringify({
  name: 'hostprobe',
  version: '0.1.0',
  scripts: { build: 'cmake-js compile', prepare: 'cmake-js compile', prepack: 'node scripts/prebuild.js' },
  dependencies: { 'node-gyp-build': '^4.8.4' },
}, null, 2)}\n`;

function tree(text = original) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-manifest-'));
  fs.writeFileSync(path.join(root, 'package.json'), text);
  return {
    root,
    record: path.join(root, 'build', 'package.json.unpacked'),
    read: () => fs.readFileSync(path.join(root, 'package.json'), 'utf8'),
    // As npm writes it: two spaces, a final newline.
    edit: (change) => {
      const json = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
      change(json);
      fs.writeFileSync(path.join(root, 'package.json'), `${JSON.stringify(json, null, 2)}\n`);
    },
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}

// What package.json should read after the edit once the script is back.
function expectedAfter(change) {
  const json = JSON.parse(original);
  change(json);
  return `${JSON.stringify(json, null, 2)}\n`;
}

test('the pack step takes out prepare alone and puts it back', async (t) => {
  const bump = (json) => { json.version = '0.2.0'; };
  const addDependency = (json) => { json.dependencies.left = '^1.0.0'; };
  const dropScript = (json) => { delete json.scripts.build; };
  const cases = [
    ['nothing changed in between: the very bytes', null, original],
    ['the version changed in between (npm version)', bump, expectedAfter(bump)],
    ['a dependency added in between (npm install --save)', addDependency, expectedAfter(addDependency)],
    // prepare followed build; with build gone it goes last.
    ['the script it followed removed in between', dropScript, expectedAfter((json) => {
      json.scripts = { prepack: json.scripts.prepack, prepare: json.scripts.prepare };
    })],
  ];
  for (const [label, change, expected] of cases) {
    await t.test(label, () => {
      const m = tree();
      try {
        assert.equal(stripForPack({ root: m.root }), true);
        const stripped = JSON.parse(m.read());
        assert.equal(stripped.scripts.prepare, undefined);
        assert.deepEqual({ ...stripped, scripts: { ...stripped.scripts, prepare: 'cmake-js compile' } },
          { ...JSON.parse(original), scripts: { ...JSON.parse(original).scripts, prepare: 'cmake-js compile' } });
        if (change) m.edit(change);
        assert.equal(restoreAfterPack({ root: m.root }), 'restored');
        assert.equal(m.read(), expected);
        assert.equal(fs.existsSync(m.record), false);
        // A second restore has nothing to do.
        assert.equal(restoreAfterPack({ root: m.root }), 'nothing to restore');
      } finally {
        m.remove();
      }
    });
  }
});

test('an interrupted pack is mended by the next one without losing later edits', () => {
  const m = tree();
  try {
    stripForPack({ root: m.root });
    // No postpack ran; then `npm version` ran on the stripped file.
    const bump = (json) => { json.version = '0.3.0'; };
    m.edit(bump);
    stripForPack({ root: m.root });
    assert.equal(JSON.parse(m.read()).version, '0.3.0');
    assert.equal(JSON.parse(m.read()).scripts.prepare, undefined);
    restoreAfterPack({ root: m.root });
    assert.equal(m.read(), expectedAfter(bump));
  } finally {
    m.remove();
  }
});

test('a record of the older pack step gives back the script, never its stale bytes', () => {
  const m = tree();
  try {
    // The older step saved the whole file; since then the version changed.
    fs.mkdirSync(path.dirname(m.record), { recursive: true });
    fs.writeFileSync(m.record, original);
    const bumped = (json) => { json.version = '0.4.0'; delete json.scripts.prepare; };
    m.edit(bumped);
    restoreAfterPack({ root: m.root });
    assert.equal(m.read(), expectedAfter((json) => { json.version = '0.4.0'; }));
    assert.equal(fs.existsSync(m.record), false);
  } finally {
    m.remove();
  }
});

test('where the script cannot go back, package.json is left alone, the record kept, and the message says why', async (t) => {
  const cases = [
    ['package.json has a prepare of its own', (m) => m.edit((json) => { json.scripts.prepare = 'make'; }),
      /has a `prepare` script of its own \("make"\), not the one the pack step took out \("cmake-js compile"\)/],
    ['package.json is no longer JSON', (m) => fs.writeFileSync(path.join(m.root, 'package.json'), '{ "name": '),
      /package.json is not valid JSON .*"prepare": "cmake-js compile"/],
  ];
  for (const [label, arrange, message] of cases) {
    await t.test(label, () => {
      const m = tree();
      try {
        stripForPack({ root: m.root });
        arrange(m);
        const before = m.read();
        assert.throws(() => restoreAfterPack({ root: m.root }), (error) => {
          assert.ok(error instanceof ManifestError);
          assert.match(error.message, message);
          assert.match(error.message, /left as it is|package\.json is left/);
          return true;
        });
        assert.equal(m.read(), before);
        assert.equal(fs.existsSync(m.record), true);
        // Nor does the next pack step go on over it.
        assert.throws(() => stripForPack({ root: m.root }), ManifestError);
        assert.equal(m.read(), before);
      } finally {
        m.remove();
      }
    });
  }
});

test('a restore finds the script already back, and a manifest without one is not touched', () => {
  const m = tree();
  try {
    stripForPack({ root: m.root });
    fs.writeFileSync(path.join(m.root, 'package.json'), original);
    assert.equal(restoreAfterPack({ root: m.root }), 'already there');
    assert.equal(m.read(), original);
    assert.equal(fs.existsSync(m.record), false);

    m.edit((json) => { delete json.scripts.prepare; });
    const without = m.read();
    assert.equal(stripForPack({ root: m.root }), false);
    assert.equal(m.read(), without);
    assert.equal(fs.existsSync(m.record), false);
  } finally {
    m.remove();
  }
});
