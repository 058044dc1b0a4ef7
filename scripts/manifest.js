#!/usr/bin/env node
'use strict';

// The package.json that ships differs from the clone's in one line: a clone's
// `npm install` builds the add-on through the `prepare` script, and the
// tarball leaves that script out. npm does not run `prepare` for a package
// it installs from a tarball or the registry, but npm 11 still warns that it
// is "not yet covered by allowScripts" (and pnpm 10 blocks it). So the pack
// step takes it out of the tree's package.json just before the files are
// packed and puts the file back right after; a pack that was interrupted in
// between is mended by the next one.
//
//   node scripts/manifest.js --restore    puts the clone's package.json back

const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const manifest = path.join(root, 'package.json');
const saved = path.join(root, 'build', 'package.json.unpacked');

function restoreAfterPack() {
  if (!fs.existsSync(saved)) return;
  fs.writeFileSync(manifest, fs.readFileSync(saved));
  fs.rmSync(saved);
}

function stripForPack() {
  restoreAfterPack();
  const text = fs.readFileSync(manifest, 'utf8');
  const json = JSON.parse(text);
  if (!json.scripts?.prepare) return;
  delete json.scripts.prepare;
  fs.mkdirSync(path.dirname(saved), { recursive: true });
  fs.writeFileSync(saved, text);
  fs.writeFileSync(manifest, `${JSON.stringify(json, null, 2)}\n`);
}

module.exports = { stripForPack, restoreAfterPack };

if (require.main === module) {
  if (!process.argv.includes('--restore')) {
    console.error('usage: node scripts/manifest.js --restore');
    process.exit(2);
  }
  restoreAfterPack();
}
