#pragma once

class QThreadPool;

// Lets every task of the pool (the shared one by default) end and every result
// it handed to the GUI thread reach its receiver, again while handling them
// starts more work; false when that takes longer than the timeout. After it,
// "nothing else arrives" is a fact, not a guess made after a pause.
bool drainWorkers(QThreadPool *pool = nullptr, int timeoutMs = 20000);
