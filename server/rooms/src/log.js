'use strict';
// The service's log: one line per message ("rooms: ..."), the first line of an error only (no stack
// traces), and at most `linesPerWindow` lines per window; what is held back is counted and reported
// once when the window ends. Installed as the room engine's logger too, so a client that sends
// malformed frames cannot fill the log.

const WINDOW_MS = 10000;

class RateLimitedLog {
  constructor({ linesPerWindow = 20, windowMs = WINDOW_MS, write = (line) => process.stderr.write(line) } = {}) {
    this.linesPerWindow = linesPerWindow;
    this.windowMs = windowMs;
    this.write = write;
    this.windowEnds = 0;
    this.written = 0;
    this.suppressed = 0;
  }

  line(level, args) {
    const now = Date.now();
    if (now >= this.windowEnds) {
      if (this.suppressed > 0) this.write(`rooms: ${this.suppressed} log lines held back\n`);
      this.windowEnds = now + this.windowMs;
      this.written = 0;
      this.suppressed = 0;
    }
    if (this.written >= this.linesPerWindow) {
      this.suppressed++;
      return;
    }
    this.written++;
    this.write(`rooms: ${level}: ${firstLine(args)}\n`);
  }

  // The engine's logger interface.
  error(...args) { this.line('error', args); }
  warn(...args) { this.line('warning', args); }
  info(...args) { this.line('info', args); }
  debug() {}
  trace() {}
}

function firstLine(args) {
  const text = args.map((a) => (a instanceof Error ? `${a.name}: ${a.message}` : String(a))).join(' ');
  const line = text.split('\n', 1)[0];
  return line.length > 200 ? `${line.slice(0, 200)}...` : line;
}

module.exports = { RateLimitedLog };
