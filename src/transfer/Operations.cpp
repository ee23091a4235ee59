#include "transfer/Operations.h"

// Placeholders until the operations land.
void LoadFromPc(TransferContext&) {}
void SaveToPc(TransferContext&) {}
void InitialFormat(TransferContext&) {}
void StopSave(TransferContext&) {}
