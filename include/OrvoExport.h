#pragma once

/// Marks what the shared library exports; everything else stays hidden.
#define ORVO_API __attribute__((visibility("default")))
