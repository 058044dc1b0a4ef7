#!/usr/bin/env node
'use strict';

// The package.json that ships differs from the clone's in one line: a clone's
// `npm install` builds the add-on through the `prepare` script, and the
// tarball leaves that script out. npm does not run `prepare` for a package
// it installs from a tarball or the registry, but npm 11 still warns that it
// is "not yet covered by allowScripts" (and pnpm 10 blocks it). So the pack
// step takes the script out of the tree's package.json just before the files
// are packed and puts it back right after; a pack that was interrupted in
// between is mended by the next one.
//
// What was taken out is recorded (build/package.json.unpacked), never the
// whole file: the restore puts the script back into package.json as it is
// now, so that whatever changed it in between (`npm version`,
// `npm install --save`, an editor) stays. Where the script cannot be put
// back (package.json is no longer JSON, or has a different `prepare` of its
// own), the restore changes nothing, keeps the record and says so.
//
//   node scripts/manifest.js --restore    puts the clone's `prepare` script back

const fs = require('node:fs');
const path = require('node:path');

const defaultRoot = path.resolve(__dirname, '..');

class ManifestError extends Error {}

function paths(root) {
  return { manifest: path.join(root, 'package.json'), record: path.join(root, 'build', 'package.json.unpacked') };
}

function writeAtomically(file, text) {
  const temporary = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

// The record as written by stripForPack; a record of an older pack step
// holds the whole manifest of then, of which only the script is taken.
function readRecord(file) {
  const record = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (record.takenOut) return record;
  const keys = Object.keys(record.scripts ?? {});
  const at = keys.indexOf('prepare');
  return { takenOut: { prepare: record.scripts?.prepare }, after: at > 0 ? keys[at - 1] : null };
}

function indentOf(text) {
  return /^([ \t]+)"/m.exec(text)?.[1] ?? 2;
}

// `scripts` with `prepare` back after the script it followed (first when it
// was first, last when that one is gone).
function withPrepare(scripts, prepare, after) {
  const entries = Object.entries(scripts);
  const at = after === null ? 0 : entries.findIndex(([key]) => key === after) + 1 || entries.length;
  entries.splice(at, 0, ['prepare', prepare]);
  return Object.fromEntries(entries);
}

function restoreAfterPack({ root = defaultRoot } = {}) {
  const { manifest, record: recordFile } = paths(root);
  if (!fs.existsSync(recordFile)) return 'nothing to restore';
  let record;
  try {
    record = readRecord(recordFile);
  } catch (error) {
    throw new ManifestError(`${recordFile} cannot be read (${error.message}): put the \`prepare\` script back into ` +
      `package.json by hand if it is missing ("prepare": "cmake-js compile"), then delete ${recordFile}`);
  }
  const { prepare } = record.takenOut;
  const text = fs.readFileSync(manifest, 'utf8');
  let json;
  try {
    json = JSON.parse(text);
  } catch (error) {
    throw new ManifestError(`package.json is not valid JSON (${error.message}), so the pack step cannot put its ` +
      `\`prepare\` script back; package.json is left as it is. Mend it, then run \`node scripts/manifest.js ` +
      `--restore\`, or add "prepare": ${JSON.stringify(prepare)} to its scripts and delete ${recordFile}`);
  }
  const current = json.scripts?.prepare;
  if (current !== undefined && current !== prepare) {
    throw new ManifestError(`package.json has a \`prepare\` script of its own (${JSON.stringify(current)}), not the one ` +
      `the pack step took out (${JSON.stringify(prepare)}); package.json is left as it is. Keep the one you want, ` +
      `then delete ${recordFile}`);
  }
  if (current === undefined) {
    if (text === record.stripped && record.original !== undefined) {
      // Unchanged since the pack step wrote it: the clone's own bytes.
      writeAtomically(manifest, record.original);
    } else {
      json.scripts = withPrepare(json.scripts ?? {}, prepare, record.after ?? null);
      writeAtomically(manifest, `${JSON.stringify(json, null, indentOf(text))}${text.endsWith('\n') ? '\n' : ''}`);
    }
  }
  fs.rmSync(recordFile);
  return current === undefined ? 'restored' : 'already there';
}

function stripForPack({ root = defaultRoot } = {}) {
  restoreAfterPack({ root });
  const { manifest, record } = paths(root);
  const text = fs.readFileSync(manifest, 'utf8');
  const json = JSON.parse(text);
  if (json.scripts?.prepare === undefined) return false;
  const keys = Object.keys(json.scripts);
  const at = keys.indexOf('prepare');
  const prepare = json.scripts.prepare;
  delete json.scripts.prepare;
  const stripped = `${JSON.stringify(json, null, indentOf(text))}${text.endsWith('\n') ? '\n' : ''}`;
  fs.mkdirSync(path.dirname(record), { recursive: true });
  // The record first: an interruption between the two writes leaves a
  // record of a script still in place, which the restore sees as restored.
  writeAtomically(record, `${JSON.stringify({ takenOut: { prepare }, after: at > 0 ? keys[at - 1] : null,
    original: text, stripped }, null, 2)}\n`);
  writeAtomically(manifest, stripped);
  return true;
}

module.exports = { stripForPack, restoreAfterPack, ManifestError };

if (require.main === module) {
  if (!process.argv.includes('--restore')) {
    console.error('usage: node scripts/manifest.js --restore');
    process.exit(2);
  }
  try {
    restoreAfterPack();
  } catch (error) {
    if (!(error instanceof ManifestError)) throw error;
    console.error(`manifest: ${error.message}`);
    process.exit(1);
  }
}
