'use strict';

// Ninja where it is installed, for a new build tree or one it made before:
// CMake refuses to switch the generator of an existing tree.

const fs = require('node:fs');
const path = require('node:path');

function generatorArgs(buildDir) {
  const onPath = (process.env.PATH ?? '').split(path.delimiter)
    .some((d) => d && fs.existsSync(path.join(d, 'ninja')));
  if (!onPath) return [];
  let cache;
  try {
    cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  } catch {
    return ['-G', 'Ninja'];
  }
  return /^CMAKE_GENERATOR:INTERNAL=Ninja$/m.test(cache) ? ['-G', 'Ninja'] : [];
}

module.exports = { generatorArgs };
