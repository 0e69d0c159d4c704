// The base memory test: the first megabyte of the virtual PC read block by
// block, the block in progress marked on the progress field.
#pragma once

#include <cstdint>

void RunMemoryTest();

// The start of the scan: no block read yet, the overflow trap armed.
void StartMemoryScan();
// One block of the scan at a cell of the progress field: the mark, the
// segment, 500 reads, the mark back, the frame's border. The benchmark
// measures it on its own.
void ScanMemoryBlock(int row, int column);
