#pragma once

class QThreadPool;

// Start-up and shut-down of the tag synchroniser, in the order they must happen.
class MarkStartup {
public:
    // Task types, settings (loaded), the tag and thumbnail pools and the text-tag list.
    static void start();
    // After the last job holding a connection has ended: the pools, then the settings file.
    static void stop();
    // The pool the runs go on, one at a time, from start to stop: a run waits there for its photos, never on a
    // thread of Qt's global pool, whose pieces of Qt's own work (a smooth scale) the GUI thread waits for. The global
    // pool before start or after stop.
    static QThreadPool* runPool();
};
