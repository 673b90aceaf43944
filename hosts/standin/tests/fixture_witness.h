// The fixture MEX file's exit hook counts its runs here, in the test
// executable, so the count outlives the unloaded module.
#pragma once

extern "C" int standin_fixture_exit_runs;
