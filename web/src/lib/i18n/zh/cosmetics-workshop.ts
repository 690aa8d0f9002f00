export const cosmeticsWorkshop = {};
