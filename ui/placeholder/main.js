// Stands in for the page until it is built: asks the native side for a greeting.
const bridge = window.__GLEANARY_INTERNALS__;
const greeting = document.getElementById("greeting");
bridge
  .invoke("greet", { name: "Gleanary" })
  .then((text) => {
    greeting.textContent = text;
  })
  .catch((error) => {
    greeting.textContent = `Failed: ${error}`;
  });
