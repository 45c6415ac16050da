// Numbered file channels: random access by record, and buffered sequential output. Each
// operation has its own header; this one holds them all for the channels' callers.
#pragma once

#include "runtime/channel_close.h"
#include "runtime/channel_open.h"
#include "runtime/channel_read.h"
#include "runtime/channel_table.h"
#include "runtime/channel_write.h"
