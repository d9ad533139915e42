// Placeholder so the sweep library has a source until its modules exist; delete then.
