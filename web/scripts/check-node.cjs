// Stops the install or build with a clear message on a Node.js older than 20.19.
// Kept in plain old syntax so that it runs on the old versions it rejects.
var parts = process.versions.node.split(".").map(Number);
var ok = parts[0] > 20 || (parts[0] === 20 && parts[1] >= 19);
if (!ok) {
  console.error(
    "CS2 Vantora web interface: Node.js 20.19 or newer is required (found " +
      process.versions.node +
      "). Install a newer Node.js and run the command again."
  );
  process.exit(1);
}
