// Placeholder so the platform library has a source until its modules exist; delete then.
