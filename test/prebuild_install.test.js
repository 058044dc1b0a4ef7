'use strict';

// The prebuild's last step: built binaries move into prebuilds/ only when
// every one has passed its checks; a failure leaves prebuilds/ as it was and
// no staged file behind.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { installPrebuilds } = require('../scripts/prebuild.js');
const { prebuiltPath } = require('../scripts/targets.js');

// Every file under dir, with its content.
function contents(dir) {
  if (!fs.existsSync(dir)) return {};
  return Object.fromEntries(fs.readdirSync(dir, { recursive: true })
    .filter((f) => fs.statSync(path.join(dir, f)).isFile()).sort()
    .map((f) => [f, fs.readFileSync(path.join(dir, f), 'utf8')]));
}

function packageTree() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-prebuild-'));
  // What an earlier pack left: the shipped binary, a stray file beside it,
  // and a folder of an architecture no longer built.
  for (const [file, text] of [[prebuiltPath('x64'), 'old x64'], ['prebuilds/linux-x64/stray.node', 'stray'],
    ['prebuilds/linux-ia32/hostprobe.napi.glibc.node', 'old ia32']]) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), text);
  }
  const built = ['x64', 'arm64'].map((arch) => {
    const file = path.join(root, 'out', arch, 'hostprobe.node');
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, `new ${arch}`);
    return { arch, file };
  });
  return { root, built };
}

test('binaries that pass every check replace what prebuilds/ held', () => {
  const { root, built } = packageTree();
  try {
    const checked = [];
    installPrebuilds({ packageRoot: root, built, check: (file, arch) => {
      // The check sees the staged file under the name it ships with, outside prebuilds/.
      assert.equal(path.basename(file), path.basename(prebuiltPath(arch)));
      assert.ok(!file.startsWith(path.join(root, 'prebuilds')), file);
      checked.push([arch, fs.readFileSync(file, 'utf8')]);
    } });
    assert.deepEqual(checked, [['x64', 'new x64'], ['arm64', 'new arm64']]);
    assert.deepEqual(contents(path.join(root, 'prebuilds')), {
      [path.relative('prebuilds', prebuiltPath('arm64'))]: 'new arm64',
      [path.relative('prebuilds', prebuiltPath('x64'))]: 'new x64',
    });
    assert.deepEqual(fs.readdirSync(path.join(root, 'build')), []);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a binary that fails its check leaves prebuilds/ as it was and nothing staged', async (t) => {
  const cases = [
    ['the audit of one fails', (file, arch) => { if (arch === 'arm64') throw new Error('needs libz.so.1'); },
      /linux-arm64: needs libz\.so\.1/],
    ['the load of one fails', (file, arch) => { if (arch === 'x64') throw new Error('exports nothing'); },
      /linux-x64: exports nothing/],
    ['both fail', () => { throw new Error('bad'); }, /linux-x64: bad; linux-arm64: bad/],
  ];
  for (const [label, check, message] of cases) {
    await t.test(label, () => {
      const { root, built } = packageTree();
      try {
        const before = contents(path.join(root, 'prebuilds'));
        assert.throws(() => installPrebuilds({ packageRoot: root, built, check }), message);
        assert.deepEqual(contents(path.join(root, 'prebuilds')), before);
        assert.deepEqual(fs.readdirSync(path.join(root, 'build')), []);
      } finally {
        fs.rmSync(root, { recursive: true, force: true });
      }
    });
  }
});
