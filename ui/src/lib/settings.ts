// Addresses the page opens in the user's browser.
export const CHROME_DOWNLOAD_URL = "https://www.google.com/chrome/";
export const TEMPLATES_URL = "https://gleanary.app/templates";
