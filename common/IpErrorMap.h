// The message numbers of socket and item-library codes, one map for every program that reports them
// (the variable table's ping, the configurator's IP errors).
#pragma once

// The message number of the code, or 0 when the map does not hold it. Library codes count as unsigned
// 16-bit values (65535 is 5200; -1 as a 32-bit value is not in the map).
unsigned IpErrorMessageNumber(long code);
