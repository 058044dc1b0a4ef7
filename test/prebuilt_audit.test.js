'use strict';

// What the shipped binaries ask of the machine that loads them, read from the
// packed tarball, one binary per target architecture: the ELF machine its
// folder names, only the C library (libc, libm, libpthread) and that
// architecture's dynamic loader, no glibc version newer than the audit's
// limit, nothing of the C++ runtime, and the Node-API entry point as the one
// export. Then the audit itself, on small shared objects that break each rule.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { auditBinary, describe, compareVersions, maxGlibc, architectures, allowedNeeded } = require('../scripts/audit.js');
const { targets, prebuiltPath } = require('../scripts/targets.js');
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

test('the tarball holds one binary per target architecture and no other', () => {
  const binaries = packed.files.filter((file) => file.endsWith('.node')).sort();
  const expected = packed.portable ? targets.map(({ arch }) => prebuiltPath(arch))
    : targets.filter(({ arch }) => arch === process.arch).map(({ arch }) => prebuiltPath(arch));
  assert.deepEqual(binaries, expected.sort());
});

test('each packed binary is for its folder\'s machine, needs only the C library and the loader, glibc up to the supported version, and exports one symbol', async (t) => {
  if (!packed.portable) {
    return t.skip('the packed binary was built with this machine\'s toolchain: building in the Debian 11 root ' +
      'needs root and debootstrap');
  }
  for (const { arch } of targets) {
    await t.test(`linux-${arch}`, () => {
      const audit = auditBinary(path.join(scratch, 'package', prebuiltPath(arch)));
      t.diagnostic(`linux-${arch}: ${describe(audit)}`);
      assert.equal(audit.arch, arch);
      assert.equal(audit.machine, architectures[arch].machine);
      assert.deepEqual(audit.needed.filter((lib) => !allowedNeeded(arch).includes(lib)), []);
      assert.ok(audit.needed.includes('libc.so.6'), `NEEDED: ${audit.needed}`);
      assert.ok(compareVersions(audit.highestGlibc, maxGlibc) <= 0, `binds GLIBC_${audit.highestGlibc}`);
      assert.deepEqual(audit.unnumberedGlibc, []);
      assert.deepEqual(audit.versions.filter((v) => /^(GLIBCXX|CXXABI|GCC)_/.test(v)), []);
      assert.deepEqual(audit.exported, ['napi_register_module_v1']);
      assert.deepEqual(audit.problems, []);
      // The metrics' gzip is libdeflate's, linked in: its functions are local
      // symbols of the module, never imports or exports.
      // The table runs past spawnSync's 1 MiB default.
      const symbols = spawnSync('readelf', ['-sW', path.join(scratch, 'package', prebuiltPath(arch))],
        { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
      assert.equal(symbols.status, 0, symbols.error?.message ?? symbols.stderr);
      assert.match(symbols.stdout, /\bFUNC +LOCAL +DEFAULT +\d+ libdeflate_gzip_compress$/m, 'libdeflate is linked in');
      assert.doesNotMatch(symbols.stdout, /\bUND libdeflate_/, 'libdeflate is not imported');
    });
  }
});

// Each fixture is compiled here from a few lines of source and placed in a
// prebuilds/linux-<arch>/ folder; the audit must name the fault, and passes
// a fixture that breaks no rule.
test('the audit reports each kind of fault', async (t) => {
  if (spawnSync('g++', ['--version']).error) return t.skip('g++ is not installed');
  const entry = 'extern "C" __attribute__((visibility("default"))) int napi_register_module_v1()';
  const cases = [
    ['the C++ runtime linked dynamically',
      '#include <string>\nextern "C" __attribute__((visibility("default"))) unsigned long napi_register_module_v1(const char* s) { return std::string(s).size(); }',
      [], 'linux-x64', [/needs libstdc\+\+\.so\.6/, /binds C\+\+ runtime versions: .*GLIBCXX_/]],
    ['a second export',
      'extern "C" int napi_register_module_v1() { return 1; }\nextern "C" int helper() { return 2; }',
      [], 'linux-x64', [/exports napi_register_module_v1, helper/]],
    // readelf -W prints a size above 99,999 in hex.
    ['a second export of 200,000 bytes',
      `extern "C" __attribute__((visibility("default"))) char big_table[200000] = {1};\n${entry} { return big_table[0]; }`,
      [], 'linux-x64', [/^exports napi_register_module_v1, big_table$/]],
    // pthread_once moved into libc under a new version in glibc 2.34.
    ['a glibc version newer than supported',
      '#include <pthread.h>\nstatic pthread_once_t once = PTHREAD_ONCE_INIT; static void f() {}\nextern "C" int napi_register_module_v1() { return pthread_once(&once, f); }',
      [], 'linux-x64', [/binds GLIBC_2\.(1[89]|[2-9]\d)/]],
    // glibc's internal interface, from the dynamic loader.
    ['a glibc version that is no release',
      `extern "C" int __libc_enable_secure;\n${entry} { return __libc_enable_secure; }`,
      ['/lib64/ld-linux-x86-64.so.2'], 'linux-x64', [/binds glibc versions that are not releases: GLIBC_PRIVATE/]],
    ['another shared library',
      '#include <zlib.h>\nextern "C" const char* napi_register_module_v1() { return zlibVersion(); }',
      ['-lz'], 'linux-x64', [/needs libz\.so\.1/]],
    ['an x86-64 binary in the arm64 folder',
      '#include <math.h>\nextern "C" double napi_register_module_v1(double x) { return sqrt(x); }',
      ['-lm'], 'linux-arm64', [/is for Advanced Micro Devices X86-64, but its folder linux-arm64 is for AArch64/]],
    ['a folder that names no known architecture', `${entry} { return 1; }`, [], 'linux-sparc',
      [/no known architecture: linux-sparc/]],
    // Nothing of glibc at all: no version, which is no fault.
    ['no glibc version bound', `${entry} { return 1; }`, ['-nostdlib'], 'linux-x64', []],
  ];
  for (const [label, source, libs, folder, expected] of cases) {
    await t.test(label, (t) => {
      const dir = path.join(fs.mkdtempSync(path.join(scratch, 'fixture-')), 'prebuilds', folder);
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, 'f.cpp'), `${source}\n`);
      const out = path.join(dir, 'f.node');
      const cc = spawnSync('g++', ['-shared', '-fPIC', '-o', out, path.join(dir, 'f.cpp'), ...libs], { encoding: 'utf8' });
      if (cc.status !== 0) return t.skip(`the fixture does not build here: ${cc.stderr.split('\n')[0]}`);
      const audit = auditBinary(out);
      if (label.startsWith('a glibc version newer') && compareVersions(audit.highestGlibc, maxGlibc) <= 0) {
        return t.skip(`this machine's glibc binds pthread_once at GLIBC_${audit.highestGlibc}`);
      }
      for (const pattern of expected) {
        assert.ok(audit.problems.some((problem) => pattern.test(problem)), `${pattern} in:\n${audit.problems.join('\n')}`);
      }
      if (expected.length === 0) {
        assert.deepEqual(audit.problems, []);
        assert.equal(audit.highestGlibc, null);
        assert.match(describe(audit), /; binds no glibc version;/);
        assert.doesNotMatch(describe(audit), /null/);
      }
    });
  }
});
