# Chart tests outside lupra_tests: the live window under a virtual X server.
