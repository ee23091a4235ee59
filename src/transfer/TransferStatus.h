#pragma once

// The outcome of the last Save, as its completion reports it.
enum class TransferStatus : int {
    None = 0,  // no Save has ended yet
    Finished = 1,
    ReadError = 2,
    ChecksumError = 3,
    FileWriteError = 4,  // the output file could not be written or put in place
};
