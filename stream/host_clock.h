// The host's two clocks, as the gateway reads them.
#pragma once

// Seconds on the host's steady clock: never set back, never slewed by a time
// service, so the clock fit's scale (and the one the Lab Streaming Layer's
// local clock uses on the same machine).
double hostClockSeconds();
// Seconds since the Unix epoch on the system clock, in 100 ns steps.
double unixClockSeconds();
