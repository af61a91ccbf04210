/*
 * Returns the shared recovery data to its empty, sourceless state.
 */
#include "recovery/engine/dr_data.h"

void TXDRData::Clear() {
  Source = nullptr;
  ImageSource.Close();
  DiskSource.Close();
  FATDisk.Clear();
  ExFATDisk.Clear();
}
