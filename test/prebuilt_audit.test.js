'use strict';

// What the shipped binaries ask of the machine that loads them, read from the
// packed tarball: only the C library (libc, libm, libpthread) and the dynamic loader, no glibc
// version newer than the oldest the package supports, nothing of the C++
// runtime, and the Node-API entry point as the one export. Then the audit
// itself, on small shared objects that break each rule.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { auditBinary, compareVersions, maxGlibc, allowedNeeded } = require('../scripts/audit.js');
const { modules, prebuiltPath } = require('../scripts/modules.js');
const { packedTarball } = require('../scripts/packed.js');

let scratch;
let packed;

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-audit-'));
  packed = packedTarball({ allowLocal: true });
  if (packed.portable) {
    const untar = spawnSync('tar', ['xzf', packed.tarball, '-C', scratch]);
    assert.equal(untar.status, 0, String(untar.stderr));
  }
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('each packed binary needs only the C library and the loader, glibc up to the supported version, and exports one symbol', async (t) => {
  if (!packed.portable) {
    return t.skip('the packed binary was built with this machine\'s toolchain: building in the Debian 11 root ' +
      'needs root and debootstrap');
  }
  for (const module of modules) {
    await t.test(module.target, () => {
      const audit = auditBinary(path.join(scratch, 'package', prebuiltPath(module)));
      t.diagnostic(`${module.target}: needs ${audit.needed.join(', ')}; highest GLIBC_${audit.highestGlibc}`);
      assert.deepEqual(audit.needed.filter((lib) => !allowedNeeded.includes(lib)), []);
      assert.ok(audit.needed.includes('libc.so.6'), `NEEDED: ${audit.needed}`);
      assert.ok(compareVersions(audit.highestGlibc, maxGlibc) <= 0, `binds GLIBC_${audit.highestGlibc}`);
      assert.deepEqual(audit.versions.filter((v) => /^(GLIBCXX|CXXABI|GCC)_/.test(v)), []);
      assert.deepEqual(audit.exported, ['napi_register_module_v1']);
      assert.deepEqual(audit.problems, []);
    });
  }
});

// Each fixture is compiled here from a few lines of source; the audit must
// name the fault.
test('the audit reports each kind of fault', async (t) => {
  if (spawnSync('g++', ['--version']).error) return t.skip('g++ is not installed');
  const cases = [
    ['the C++ runtime linked dynamically',
      '#include <string>\nextern "C" __attribute__((visibility("default"))) unsigned long napi_register_module_v1(const char* s) { return std::string(s).size(); }',
      [], [/needs libstdc\+\+\.so\.6/, /binds C\+\+ runtime versions: .*GLIBCXX_/]],
    ['a second export',
      'extern "C" int napi_register_module_v1() { return 1; }\nextern "C" int helper() { return 2; }',
      [], [/exports napi_register_module_v1, helper/]],
    // pthread_once moved into libc under a new version in glibc 2.34.
    ['a glibc version newer than supported',
      '#include <pthread.h>\nstatic pthread_once_t once = PTHREAD_ONCE_INIT; static void f() {}\nextern "C" int napi_register_module_v1() { return pthread_once(&once, f); }',
      [], [/binds GLIBC_2\.(29|[3-9]\d)/]],
    ['another shared library',
      '#include <zlib.h>\nextern "C" const char* napi_register_module_v1() { return zlibVersion(); }',
      ['-lz'], [/needs libz\.so\.1/]],
  ];
  for (const [label, source, libs, expected] of cases) {
    await t.test(label, (t) => {
      const dir = fs.mkdtempSync(path.join(scratch, 'fixture-'));
      fs.writeFileSync(path.join(dir, 'f.cpp'), `${source}\n`);
      const out = path.join(dir, 'f.so');
      const cc = spawnSync('g++', ['-shared', '-fPIC', '-o', out, path.join(dir, 'f.cpp'), ...libs], { encoding: 'utf8' });
      if (cc.status !== 0) return t.skip(`the fixture does not build here: ${cc.stderr.split('\n')[0]}`);
      const audit = auditBinary(out);
      if (label.startsWith('a glibc') && compareVersions(audit.highestGlibc, maxGlibc) <= 0) {
        return t.skip(`this machine's glibc binds pthread_once at GLIBC_${audit.highestGlibc}`);
      }
      const text = audit.problems.join('\n');
      for (const pattern of expected) assert.match(text, pattern);
    });
  }
});
