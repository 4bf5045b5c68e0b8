#!/usr/bin/env node
// Runs the native embedgen that this package carries for the platform, in the
// caller's working directory, with the caller's standard streams: the trace,
// the errors and the exit status are the tool's own.
'use strict';

const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

// Windows 11 on ARM runs x86-64 programs emulated, and no build of its own
// has been made or tried.
const natives = {
  'linux-x64': 'linux-x64/embedgen',
  'linux-arm64': 'linux-arm64/embedgen',
  'win32-x64': 'win32-x64/embedgen.exe',
  'win32-arm64': 'win32-x64/embedgen.exe',
  'darwin-arm64': 'darwin-arm64/embedgen',
  'darwin-x64': 'darwin-x64/embedgen',
};

function nativeFor(platform, arch) {
  const relative = natives[`${platform}-${arch}`];
  return relative === undefined ? undefined : path.join(__dirname, '..', 'native', relative);
}

function main() {
  const platform = `${process.platform}-${process.arch}`;
  const exe = nativeFor(process.platform, process.arch);
  if (exe === undefined) {
    console.error(`embedgen: error: no build for this platform: ${platform}` +
                  ` (this package carries ${Object.keys(natives).join(', ')})`);
    process.exitCode = 1;
    return;
  }

  const child = spawn(exe, process.argv.slice(2), { stdio: 'inherit' });

  // A terminal's Ctrl-C reaches the tool itself, which cleans up before it
  // ends; the launcher must outlive it to report how it ended. On POSIX a
  // signal sent to the launcher alone is passed on. Windows has no such
  // signals: killing the child there would skip its cleanup.
  const relayed = ['SIGINT', 'SIGTERM', 'SIGHUP'];
  const relay = (signal) => {
    if (process.platform !== 'win32') child.kill(signal);
  };
  for (const signal of relayed) process.on(signal, relay);

  child.on('error', (error) => {
    console.error(`embedgen: error: cannot run ${exe}: ${error.message}`);
    process.exitCode = 1;
  });
  child.on('exit', (code, signal) => {
    for (const name of relayed) process.removeListener(name, relay);
    if (signal !== null) {
      // End the same way, so that the shell sees the signal. Node ignores
      // some signals (SIGPIPE) for good, and starts its debugger on SIGUSR1
      // instead of ending: then exit as a shell reports them. Numbers differ
      // between systems (SIGUSR1 is 10 on Linux, 30 on macOS).
      if (signal !== 'SIGUSR1') process.kill(process.pid, signal);
      process.exitCode = 128 + (os.constants.signals[signal] ?? 0);
      return;
    }
    process.exitCode = code;
  });
}

// Run as a program it starts the tool; required as a module it only lends
// its choice of build.
if (require.main === module) main();

module.exports = { nativeFor };
